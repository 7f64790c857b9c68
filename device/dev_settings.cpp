// The device's settings list, built from the setting rows, and typed access to the settings by
// identifier.
#include <cstddef>
#include <cstring>

#include "../property/prop_store.h"
#include "dev_setting_rows.h"
#include "zqsensor.h"

// Fills the settings list and moves values in and out of it. dev_init_props walks the setting rows
// and make_setting picks the creator that fits each row's type letter. Afterwards dev_get_val and
// dev_set_val choose how to treat the caller's pointer by the type recorded in the list.
// dev_copy_values reads through dev_props_list, so the list must be built before the values are
// copied into the device state.
int dev_props_list = -1;

namespace {

int make_setting(const dev_setting_row& row, int list, int path, int columns, int rows) {
    char* name = const_cast<char*>(row.key);
    // The row's maximum is a function of the sensor size, so it can only be worked out here, once
    // columns and rows are known.
    double maximum = row.maximum(columns, rows);
    // A default from the state is the value in use, which the row's default was at load.
    const void* state = row.default_from_state ? dev_value_address(row.id) : nullptr;
    switch (row.type) {
    case 'd': {
        double def = state != nullptr ? *static_cast<const double*>(state) : row.def;
        return dev_init_f_prop(name, list, path, row.id, row.minimum, maximum, def);
    }
    // Text settings start from the row's own text; the state is not consulted for them.
    case 's': return dev_init_s_prop(name, list, path, row.id, const_cast<char*>(row.text));
    default: {
        // The state variable is an int, so it is read as one and then widened; reading it as a
        // long could take in neighbouring bytes.
        long def = state != nullptr ? *static_cast<const int*>(state) : static_cast<long>(row.def);
        auto create = row.type == 'x' ? dev_init_x_prop : dev_init_i_prop;
        return create(name, list, path, row.id, static_cast<long>(row.minimum),
                      static_cast<long>(maximum), def);
    }
    }
}

int init_int_prop(char* name, int list, int path, PELX_PROPS_ID id, long minimum, long maximum,
                  long def, const char* type) {
    int index = prop_make_new_prop(list, path, id, name, 0);
    // A negative index is the creation's error code; it goes back before any field is written.
    if (index < 0) return index;
    prop_set_iprop(list, index, PROP_VALUE, static_cast<int>(def));
    prop_set_iprop(list, index, PROP_MIN, static_cast<int>(minimum));
    prop_set_iprop(list, index, PROP_MAX, static_cast<int>(maximum));
    prop_set_sprop(list, index, PROP_ATTRIBUTE, "rw");
    return prop_set_sprop(list, index, PROP_TYPE, type);
}

} // namespace

// Returns 0 or the first negative code. A failing section or setting does not stop the loop, so
// the remaining rows are still created.
int dev_init_props(void) {
    int columns = get_info(ZQS_INFO_WIDTH, 0);
    int rows = get_info(ZQS_INFO_HEIGHT, 0);
    // A sensor that reports a height of 0 or 1 gets KW_LINE_SENSOR_ROWS instead, so maxima that
    // depend on H are not held to a single row.
    if (rows <= 1) rows = KW_LINE_SENSOR_ROWS;

    // Without this reset, a second call would append its sections behind those of the previous
    // list.
    std::memset(dev.list.sections, 0, sizeof dev.list.sections);
    dev.list.section_count = 0;
    dev_props_list = prop_make_new_prop_list(PELX_PROPS_COUNT, PELX_PROPS_COUNT);
    if (dev_props_list < 0) {
        int code = dev_props_list;
        // Back to -1, the mark for "no list", so that the error code is not taken for a list
        // number.
        dev_props_list = -1;
        return code;
    }

    int result = 0;
    const char* section = nullptr;
    int path = -1;
    for (const dev_setting_row& row : dev_setting_rows) {
        // Only the previous row's section is compared, so rows of one section must stand together:
        // sections A, A, B make two paths, but A, B, A would make three.
        if (section == nullptr || std::strcmp(section, row.section) != 0) {
            section = row.section;
            path = prop_make_new_path(dev_props_list, section);
            dev.list.sections[dev.list.section_count++] = path;
            if (path < 0 && result == 0) result = path;
        }
        int made = make_setting(row, dev_props_list, path, columns, rows);
        if (made < 0 && result == 0) result = made;
    }
    return result;
}

int dev_init_i_prop(char* name, int list, int path, PELX_PROPS_ID id, long minimum, long maximum,
                    long def) {
    return init_int_prop(name, list, path, id, minimum, maximum, def, "i");
}

int dev_init_x_prop(char* name, int list, int path, PELX_PROPS_ID id, long minimum, long maximum,
                    long def) {
    return init_int_prop(name, list, path, id, minimum, maximum, def, "x");
}

int dev_init_f_prop(char* name, int list, int path, PELX_PROPS_ID id, double minimum,
                    double maximum, double def) {
    int index = prop_make_new_prop(list, path, id, name, 0);
    if (index < 0) return index;
    prop_set_fprop(list, index, PROP_VALUE, def);
    prop_set_fprop(list, index, PROP_MIN, minimum);
    prop_set_fprop(list, index, PROP_MAX, maximum);
    prop_set_sprop(list, index, PROP_ATTRIBUTE, "rw");
    return prop_set_sprop(list, index, PROP_TYPE, "d");
}

int dev_init_s_prop(char* name, int list, int path, PELX_PROPS_ID id, char* def) {
    int index = prop_make_new_prop(list, path, id, name, 0);
    if (index < 0) return index;
    prop_set_sprop(list, index, PROP_VALUE, def);
    prop_set_sprop(list, index, PROP_ATTRIBUTE, "rw");
    return prop_set_sprop(list, index, PROP_TYPE, "s");
}

// The destination must match the setting's type: an int32_t, a double, or a buffer of
// dev_text_size characters. A null destination or an unknown record gives -1 with nothing written.
int dev_get_val(int list, int id, void* destination) {
    if (destination == nullptr || prop_record(list, id) == nullptr) return -1;
    switch (check_data_type(list, id)) {
    case 'i':
    case 'x': {
        int value = 0;
        int result = prop_get_iprop(list, id, PROP_VALUE, &value);
        *static_cast<int32_t*>(destination) = value;
        return result;
    }
    case 'd': return prop_get_fprop(list, id, PROP_VALUE, static_cast<double*>(destination));
    default: {
        char* text = static_cast<char*>(destination);
        const char* value = prop_get_sprop(list, id, PROP_VALUE);
        if (value == nullptr) {
            text[0] = '\0';
            return -1;
        }
        // The device's text buffers hold 255 characters; a longer value is cut there.
        size_t length = std::strlen(value);
        // A value of 300 characters is cut to 255, which leaves text[255] for the terminating
        // zero.
        if (length >= dev_text_size) length = dev_text_size - 1;
        std::memcpy(text, value, length);
        text[length] = '\0';
        return 0;
    }
    }
}

// Changes the list only; the state variable keeps its value until it is copied. Numbers pass
// through the record's clamp first.
int dev_set_val(int list, int id, const void* source) {
    if (source == nullptr || prop_record(list, id) == nullptr) return -1;
    switch (check_data_type(list, id)) {
    case 'i':
    case 'x': {
        int value = prop_clamp_int(list, id, *static_cast<const int32_t*>(source));
        return prop_set_iprop(list, id, PROP_VALUE, value);
    }
    case 'd': {
        double value = prop_clamp_double(list, id, *static_cast<const double*>(source));
        return prop_set_fprop(list, id, PROP_VALUE, value);
    }
    // For text, source points to a char pointer, not to the characters themselves, unlike the
    // buffer that dev_get_val fills.
    default: return prop_set_sprop(list, id, PROP_VALUE, *static_cast<const char* const*>(source));
    }
}

// After a failure the settings earlier in the order are already copied and the later ones keep
// their old values. The address is not null here, because a static_assert admits only settings
// with a state variable to dev_copy_order.
int dev_copy_values(void) {
    for (PELX_PROPS_ID id : dev_copy_order) {
        int result = dev_get_val(dev_props_list, id, dev_value_address(id));
        if (result < 0) return result;
    }
    return 0;
}
