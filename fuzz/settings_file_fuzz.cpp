// Fuzz target: any bytes as a settings file read into the device's settings list; what the
// list then holds is written and read into a fresh list, which must end up with the same
// values (doubles compared as the file holds them, with three decimals).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dev_state.h"
#include "kw_property.h"
#include "prop_store.h"
#include "zqs_sim.h"

namespace {

// The value of one setting as the file would carry it once read back: held in its range, a
// double with three decimals.
struct value {
    int type;
    std::optional<std::string> text;
    bool operator==(const value& other) const { return type == other.type && text == other.text; }
};

template <class T, class Get>
T held_in_range(int list, int index, T number, Get get) {
    T bound;
    if (get(list, index, PROP_MIN, &bound) == 0 && number < bound) return bound;
    if (get(list, index, PROP_MAX, &bound) == 0 && number > bound) return bound;
    return number;
}

std::vector<value> values_of(int list) {
    std::vector<value> values;
    for (int index = 0; index < PELX_PROPS_COUNT; ++index) {
        value v{check_data_type(list, index), std::nullopt};
        const char* text = prop_get_sprop(list, index, PROP_VALUE);
        if (text != nullptr) v.text = text;
        char number_text[512];
        if (text != nullptr && (v.type == 'i' || v.type == 'x')) {
            int number = 0;
            prop_get_iprop(list, index, PROP_VALUE, &number);
            std::snprintf(number_text, sizeof number_text, "%d",
                          held_in_range(list, index, number, prop_get_iprop));
            v.text = number_text;
        }
        if (text != nullptr && v.type == 'd') {
            double number = 0.0;
            prop_get_fprop(list, index, PROP_VALUE, &number);
            std::snprintf(number_text, sizeof number_text, "%.3f",
                          held_in_range(list, index, number, prop_get_fprop));
            v.text = number_text;
        }
        values.push_back(v);
    }
    return values;
}

// The settings file text of the list, as prop_write_to_file writes it.
std::string text_of(int list) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) std::abort();
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr) std::abort();
    write_file(list, stream, entry->capacity, entry->section_names, prop_last_path + 1);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Reads `bytes` into a fresh device settings list; returns the reader's result.
int read_into_new_list(const std::string& bytes) {
    if (dev_init_props() != 0 || dev_props_list < 0) std::abort();
    if (bytes.empty()) return read_file(dev_props_list, nullptr, 0); // fmemopen needs a byte
    FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    if (stream == nullptr) std::abort();
    int result = read_file(dev_props_list, stream, 0);
    std::fclose(stream);
    return result;
}

void free_list() {
    prop_free_prop_list(dev_props_list);
    dev_props_list = -1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zqs_sim_reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    read_into_new_list(bytes);
    const std::vector<value> first = values_of(dev_props_list);
    const std::string written = text_of(dev_props_list);
    free_list();

    // Every key of a written file is one the list holds: the whole file reads back, with the
    // values that the first read left.  (Built-in defaults may lie outside their range, like
    // IPITCH 4096 on a narrower sensor: read back, they are held in it.)
    if (read_into_new_list(written) < 0) std::abort();
    const std::vector<value> second = values_of(dev_props_list);
    const std::string rewritten = text_of(dev_props_list);
    free_list();
    if (first != second) std::abort();

    // Once read back, a file stays the same through every further save and read.
    if (read_into_new_list(rewritten) < 0) std::abort();
    const std::string third = text_of(dev_props_list);
    free_list();
    if (third != rewritten) std::abort();
    return 0;
}
