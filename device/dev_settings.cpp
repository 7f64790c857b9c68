// The device's settings: one table row per setting, the list built from it, and typed access
// to the settings by identifier.
#include <cstddef>
#include <cstring>

#include "../property/prop_store.h"
#include "dev_state.h"
#include "zqsensor.h"

int dev_props_list = -1;

namespace {

// Which end of a range follows the sensor: W columns, H rows.
enum class range_kind { fixed, columns_less_one, rows_less_one, columns, rows, four_rows };

// Where a setting's default comes from: the row itself, or the device state (the value in use).
enum class default_from { row, state };

struct setting_row {
    const char* section;
    PELX_PROPS_ID id;
    const char* name;
    char type; // 'i', 'x', 'd' or 's'
    double minimum;
    double maximum; // for range_kind::fixed
    range_kind range;
    default_from from;
    double def;       // numbers: the default, and the state variable's value at load
    const char* text; // 's' settings: the same
    std::size_t at;   // state variable in device_state: int, double or char[256]; or no_state
};

constexpr std::size_t no_state = static_cast<std::size_t>(-1);
#define AT(member) offsetof(device_state, member)

constexpr range_kind FIXED = range_kind::fixed;
constexpr default_from ROW = default_from::row;
constexpr default_from STATE = default_from::state;

// In the order in which the list is built: section by section, settings in creation order.
constexpr setting_row settings[] = {
    // clang-format off
    {"GLOBALS", PELX_EXPOSE, "EXPOSE", 'i', 0, 1000000, FIXED, STATE, 20000, nullptr, AT(values.EXPOSE)},
    {"GLOBALS", PELX_GAIN, "GAIN", 'i', 0, 255, FIXED, STATE, 0, nullptr, AT(values.GAIN)},
    {"GLOBALS", PELX_RATIO, "RATIO", 'i', 0, 255, FIXED, STATE, 0, nullptr, AT(values.RATIO)},
    {"GLOBALS", PELX_OFFSET, "OFFSET", 'i', -256, 255, FIXED, STATE, 0, nullptr, AT(values.OFFSET)},
    {"GLOBALS", PELX_DAC, "DAC", 'i', 0, 24000, FIXED, STATE, 10000, nullptr, AT(values.DAC)},
    {"GLOBALS", PELX_TRIGMOD, "TRIGMOD", 'i', 0, 10, FIXED, STATE, 1, nullptr, AT(values.TRIGMOD)},
    {"GLOBALS", PELX_VIDEOMOD, "VIDEOMOD", 'i', 0, 6, FIXED, STATE, 0, nullptr, AT(values.VIDEOMOD)},
    {"GLOBALS", PELX_FLASH, "FLASH", 'i', 0, 1, FIXED, STATE, 0, nullptr, AT(values.FLASH)},
    {"GLOBALS", PELX_DATACLIP, "DATACLIP", 'i', 0, 1, FIXED, STATE, 1, nullptr, AT(values.DATACLIP)},
    {"GLOBALS", PELX_LEDS, "LEDS", 'x', 0, 255, FIXED, STATE, 0, nullptr, AT(values.LEDS)},
    {"GLOBALS", PELX_DIGIO, "DIGIO", 'x', 0, 255, FIXED, STATE, 0, nullptr, AT(values.DIGIO)},
    {"GLOBALS", PELX_QVGA, "QVGA", 'i', 0, 1, FIXED, STATE, 0, nullptr, AT(values.QVGA)},
    {"GLOBALS", PELX_HSPEED_READ_OUT, "HSPEED_READ_OUT", 'i', 0, 1, FIXED, STATE, 1, nullptr, AT(values.HSPEED_READ_OUT)},
    {"GLOBALS", PELX_AUTO_OFFSET, "AUTO_OFFSET", 'i', 0, 1, FIXED, ROW, 0, nullptr, AT(values.AUTO_OFFSET)},
    {"GLOBALS", PELX_OVERL_EXPOSE, "OVERL_EXPOSE", 'i', 0, 1, FIXED, ROW, 0, nullptr, AT(values.OVERL_EXPOSE)},
    {"GLOBALS", PELX_FRAME_DELAY, "FRAME_DELAY", 'i', 0, 1000000, FIXED, ROW, 0, nullptr, AT(values.FRAME_DELAY)},
    {"GLOBALS", PELX_LINE_DELAY, "LINE_DELAY", 'i', 0, 1000000, FIXED, ROW, 0, nullptr, AT(values.LINE_DELAY)},

    {"LINESCAN", PELX_LTRIGMODE, "LTRIGMODE", 'i', 0, 5, FIXED, STATE, 0, nullptr, AT(values.LTRIGMODE)},
    {"LINESCAN", PELX_LTRIGDIVIDER, "LTRIGDIVIDER", 'i', 1, 255, FIXED, STATE, 1, nullptr, AT(values.LTRIGDIVIDER)},
    {"LINESCAN", PELX_SHADCORR, "SHADCORR", 'i', 0, 4, FIXED, STATE, 1, nullptr, AT(values.SHADCORR)},
    {"LINESCAN", PELX_SC_WIMG, "SC_WIMG", 's', 0, 0, FIXED, ROW, 0, "sc_wimg.pgm", AT(values.SC_WIMG)},
    {"LINESCAN", PELX_SC_BIMG, "SC_BIMG", 's', 0, 0, FIXED, ROW, 0, "sc_bimg.pgm", AT(values.SC_BIMG)},
    {"LINESCAN", PELX_SKIP_PIXELS, "SKIP_PIXELS", 'i', 0, 1, FIXED, ROW, 0, nullptr, AT(values.SKIP_PIXELS)},
    {"LINESCAN", PELX_LTRIG_FAST_INPUT, "LTRIG_FAST_INPUT", 'i', 0, 1, FIXED, ROW, 0, nullptr, AT(values.LTRIG_FAST_INPUT)},

    {"BINNING", PELX_BINNING_MODE, "BINNING_MODE", 'i', 0, 1, FIXED, ROW, 0, nullptr, AT(values.BINNING_MODE)},
    {"BINNING", PELX_BINNING_OPT, "BINNING_OPT", 'x', 0, 255, FIXED, ROW, 0, nullptr, AT(values.BINNING_OPT)},
    {"BINNING", PELX_COL_BINNING, "COL_BINNING", 'i', 0, 99, FIXED, ROW, 1, nullptr, AT(values.COL_BINNING)},
    {"BINNING", PELX_LINE_BINNING, "LINE_BINNING", 'i', 0, 99, FIXED, ROW, 1, nullptr, AT(values.LINE_BINNING)},

    {"IMAGE", PELX_ILEFT, "ILEFT", 'i', 0, 0, range_kind::columns_less_one, STATE, 0, nullptr, AT(image.left)},
    {"IMAGE", PELX_ITOP, "ITOP", 'i', 0, 0, range_kind::rows_less_one, STATE, 0, nullptr, AT(image.top)},
    {"IMAGE", PELX_IWIDTH, "IWIDTH", 'i', 64, 0, range_kind::columns, STATE, 640, nullptr, AT(image.width)},
    {"IMAGE", PELX_IHEIGHT, "IHEIGHT", 'i', 1, 0, range_kind::rows, STATE, 480, nullptr, AT(image.height)},
    {"IMAGE", PELX_IPITCH, "IPITCH", 'i', 64, 0, range_kind::columns, STATE, 4096, nullptr, AT(values.IPITCH)},
    {"IMAGE", PELX_BPP, "BPP", 'i', 0, 8, FIXED, STATE, 8, nullptr, AT(image.bpp)},
    {"IMAGE", PELX_BYPP, "BYPP", 'i', 1, 3, FIXED, STATE, 1, nullptr, AT(values.BYPP)},

    {"CAPTURE", PELX_DISPX, "DISPX", 'i', 0, 0, range_kind::columns, STATE, 0, nullptr, AT(values.DISPX)},
    {"CAPTURE", PELX_DISPY, "DISPY", 'i', 0, 0, range_kind::four_rows, STATE, 0, nullptr, AT(values.DISPY)},
    {"CAPTURE", PELX_CAPTX, "CAPTX", 'i', 0, 0, range_kind::columns, STATE, 0, nullptr, AT(values.CAPTX)},
    {"CAPTURE", PELX_CAPTY, "CAPTY", 'i', 0, 0, range_kind::four_rows, STATE, 0, nullptr, AT(values.CAPTY)},
    {"CAPTURE", PELX_TO_SNAP, "TO_SNAP", 'i', 0, 1, FIXED, STATE, 0, nullptr, AT(values.TO_SNAP)},
    {"CAPTURE", PELX_TOV_SEC, "TOV_SEC", 'i', 0, 6000, FIXED, ROW, 3, nullptr, AT(values.TOV_SEC)},
    {"CAPTURE", PELX_TOV_USEC, "TOV_USEC", 'i', 0, 1000000, FIXED, ROW, 0, nullptr, AT(values.TOV_USEC)},

    {"BAYER_MOSAIC", PELX_PARITY, "PARITY", 'i', 0, 3, FIXED, STATE, 3, nullptr, AT(values.PARITY)},
    {"BAYER_MOSAIC", PELX_RED_GAIN, "RED_GAIN", 'd', 0.0, 255.0, FIXED, STATE, 1.0, nullptr, AT(values.RED_GAIN)},
    {"BAYER_MOSAIC", PELX_RED_OFFSET, "RED_OFFSET", 'd', -256.0, 255.0, FIXED, STATE, 0, nullptr, AT(values.RED_OFFSET)},
    {"BAYER_MOSAIC", PELX_GREEN_GAIN, "GREEN_GAIN", 'd', 0.0, 255.0, FIXED, STATE, 1.0, nullptr, AT(values.GREEN_GAIN)},
    {"BAYER_MOSAIC", PELX_GREEN_OFFSET, "GREEN_OFFSET", 'd', -256.0, 255.0, FIXED, STATE, 0, nullptr, AT(values.GREEN_OFFSET)},
    {"BAYER_MOSAIC", PELX_BULE_GAIN, "BULE_GAIN", 'd', 0.0, 255.0, FIXED, STATE, 1.0, nullptr, AT(values.BULE_GAIN)},
    {"BAYER_MOSAIC", PELX_BULE_OFFSET, "BULE_OFFSET", 'd', -256.0, 255.0, FIXED, STATE, 0, nullptr, AT(values.BULE_OFFSET)},
    {"BAYER_MOSAIC", PELX_DIG_GAIN, "DIG_GAIN", 'd', 0.0, 20.0, FIXED, STATE, 1.0, nullptr, AT(values.DIG_GAIN)},
    {"BAYER_MOSAIC", PELX_DISP_GGAIN, "DISP_GGAIN", 'd', 0.0, 1.0, FIXED, ROW, 1.0, nullptr, no_state},

    {"RLE", PELX_RLE_ENABLE, "RLE_ENABLE", 'i', 0, 1, FIXED, STATE, 0, nullptr, AT(values.RLE_ENABLE)},
    // clang-format on
};
#undef AT
static_assert(sizeof settings / sizeof settings[0] == PELX_PROPS_COUNT, "one row per setting");

// The order in which an open copies the settings from the list into the device state.
constexpr PELX_PROPS_ID copy_order[] = {
    PELX_EXPOSE,       PELX_GAIN,
    PELX_OFFSET,       PELX_AUTO_OFFSET,
    PELX_RATIO,        PELX_DAC,
    PELX_TRIGMOD,      PELX_VIDEOMOD,
    PELX_FLASH,        PELX_DATACLIP,
    PELX_LEDS,         PELX_DIGIO,
    PELX_QVGA,         PELX_HSPEED_READ_OUT,
    PELX_OVERL_EXPOSE, PELX_FRAME_DELAY,
    PELX_LINE_DELAY,   PELX_SHADCORR,
    PELX_SC_WIMG,      PELX_SC_BIMG,
    PELX_LTRIGMODE,    PELX_LTRIGDIVIDER,
    PELX_SKIP_PIXELS,  PELX_LTRIG_FAST_INPUT,
    PELX_BINNING_MODE, PELX_BINNING_OPT,
    PELX_COL_BINNING,  PELX_LINE_BINNING,
    PELX_ILEFT,        PELX_ITOP,
    PELX_IWIDTH,       PELX_IHEIGHT,
    PELX_IPITCH,       PELX_BPP,
    PELX_BYPP,         PELX_DISPX,
    PELX_DISPY,        PELX_CAPTX,
    PELX_CAPTY,        PELX_TO_SNAP,
    PELX_TOV_SEC,      PELX_TOV_USEC,
    PELX_PARITY,       PELX_RED_GAIN,
    PELX_RED_OFFSET,   PELX_GREEN_GAIN,
    PELX_GREEN_OFFSET, PELX_BULE_GAIN,
    PELX_BULE_OFFSET,  PELX_DIG_GAIN,
    PELX_RLE_ENABLE,
};
static_assert(sizeof copy_order / sizeof copy_order[0] == PELX_PROPS_COUNT - 1,
              "every setting but DISP_GGAIN");

// Texts of the device state hold at most this many characters and their terminating zero.
constexpr size_t text_size = sizeof dev.values.SC_WIMG;

const setting_row* row_of(int id) {
    for (const setting_row& row : settings)
        if (row.id == id) return &row;
    return nullptr;
}

// The state variable of a row in `state`; null for a setting that has none.
void* variable_of(const setting_row& row, device_state& state) {
    if (row.at == no_state) return nullptr;
    return reinterpret_cast<unsigned char*>(&state) + row.at;
}

// Puts the row's default into its state variable.
void take_default(const setting_row& row, device_state& state) {
    void* variable = variable_of(row, state);
    if (variable == nullptr) return;
    switch (row.type) {
    case 'd': *static_cast<double*>(variable) = row.def; break;
    case 's': {
        char* text = static_cast<char*>(variable);
        std::memset(text, 0, text_size);
        std::strncpy(text, row.text, text_size - 1);
        break;
    }
    default: *static_cast<int*>(variable) = static_cast<int>(row.def);
    }
}

double maximum_of(const setting_row& row, int columns, int rows) {
    switch (row.range) {
    case range_kind::fixed: return row.maximum;
    case range_kind::columns_less_one: return columns - 1;
    case range_kind::rows_less_one: return rows - 1;
    case range_kind::columns: return columns;
    case range_kind::rows: return rows;
    case range_kind::four_rows: return 4.0 * rows;
    }
    return row.maximum;
}

int make_setting(const setting_row& row, int list, int path, int columns, int rows) {
    char* name = const_cast<char*>(row.name);
    double maximum = maximum_of(row, columns, rows);
    // A default from the state is the value in use, which the row's default was at load.
    const void* state = row.from == STATE ? variable_of(row, dev) : nullptr;
    switch (row.type) {
    case 'd': {
        double def = state != nullptr ? *static_cast<const double*>(state) : row.def;
        return dev_init_f_prop(name, list, path, row.id, row.minimum, maximum, def);
    }
    case 's': return dev_init_s_prop(name, list, path, row.id, const_cast<char*>(row.text));
    default: {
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
    if (index < 0) return index;
    prop_set_iprop(list, index, PROP_VALUE, static_cast<int>(def));
    prop_set_iprop(list, index, PROP_MIN, static_cast<int>(minimum));
    prop_set_iprop(list, index, PROP_MAX, static_cast<int>(maximum));
    prop_set_sprop(list, index, PROP_ATTRIBUTE, "rw");
    return prop_set_sprop(list, index, PROP_TYPE, type);
}

} // namespace

int dev_init_props(void) {
    int columns = get_info(ZQS_INFO_WIDTH, 0);
    int rows = get_info(ZQS_INFO_HEIGHT, 0);
    if (rows <= 1) rows = 16382; // a line sensor reports one row

    std::memset(dev.list.sections, 0, sizeof dev.list.sections);
    dev.list.section_count = 0;
    dev_props_list = prop_make_new_prop_list(PELX_PROPS_COUNT, PELX_PROPS_COUNT);
    if (dev_props_list < 0) {
        int code = dev_props_list;
        dev_props_list = -1;
        return code;
    }

    int result = 0;
    const char* section = nullptr;
    int path = -1;
    for (const setting_row& row : settings) {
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
        if (length >= text_size) length = text_size - 1;
        std::memcpy(text, value, length);
        text[length] = '\0';
        return 0;
    }
    }
}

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
    default: return prop_set_sprop(list, id, PROP_VALUE, *static_cast<const char* const*>(source));
    }
}

device_state::device_state() {
    for (const setting_row& row : settings) take_default(row, *this);
}

void* dev_value_address(int id) {
    const setting_row* row = row_of(id);
    return row != nullptr ? variable_of(*row, dev) : nullptr;
}

void dev_take_default(int id) {
    if (const setting_row* row = row_of(id)) take_default(*row, dev);
}

int dev_copy_values(void) {
    for (PELX_PROPS_ID id : copy_order) {
        int result = dev_get_val(dev_props_list, id, dev_value_address(id));
        if (result < 0) return result;
    }
    return 0;
}
