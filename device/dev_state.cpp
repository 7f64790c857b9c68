// The device's process-wide state, `dev`, and the setting values it starts from.
#include <cstring>

#include "dev_setting_rows.h"

device_state dev;

namespace {

// The state variable of a row in `state`; null for a setting that has none.
void* variable_of(const dev_setting_row& row, device_state& state) {
    if (row.at == dev_no_state) return nullptr;
    return reinterpret_cast<unsigned char*>(&state) + row.at;
}

// Puts the row's default into its state variable.
void take_default(const dev_setting_row& row, device_state& state) {
    void* variable = variable_of(row, state);
    if (variable == nullptr) return;
    switch (row.type) {
    case 'd': *static_cast<double*>(variable) = row.def; break;
    case 's': {
        char* text = static_cast<char*>(variable);
        std::memset(text, 0, dev_text_size);
        std::strncpy(text, row.text, dev_text_size - 1);
        break;
    }
    default: *static_cast<int*>(variable) = static_cast<int>(row.def);
    }
}

} // namespace

device_state::device_state() {
    for (const dev_setting_row& row : dev_setting_rows) take_default(row, *this);
}

void* dev_value_address(int id) {
    const int row = dev_setting_row_of(id);
    return row != dev_no_row ? variable_of(dev_setting_rows[row], dev) : nullptr;
}

void dev_take_default(int id) {
    const int row = dev_setting_row_of(id);
    if (row != dev_no_row) take_default(dev_setting_rows[row], dev);
}
