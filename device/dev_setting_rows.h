// The device's view of its setting rows (kw_device_settings.h): one constexpr record per
// setting, in the order of the rows, and the lookups that the device's files share.
#ifndef DEV_SETTING_ROWS_H
#define DEV_SETTING_ROWS_H

#include <cstddef>
#include <iterator>

#include "dev_state.h"
#include "kw_device_caps.h"

// What DEV_ControlCaps does with a capability and what DEV_InquireCaps answers for it.  The
// effects from store to pitch belong to capabilities that reach a setting: a write stores the
// value, copies it into the device state and then does what the effect says; a read hands out
// the stored value.
enum class dev_cap_effect {
    none,        // no capability reaches the setting
    store,       // nothing more
    window,      // the next grab applies the image window again
    trigger,     // the trigger mode goes to the sensor
    expose,      // exposure and gain go to the sensor
    flash,       // the flash goes to the sensor
    pitch,       // the pitch goes to the sensor and the grab buffers are renewed
    accepted,    // no setting; write: 1 and nothing else; read: not supported
    answer_one,  // no setting; write: not supported; read: 1
    switch_read, // no setting; write: enables reading the switch; read: the switch byte
};

struct dev_setting_row {
    PELX_PROPS_ID id;
    const char* key;
    const char* section;
    char type; // 'i', 'x', 'd' or 's'
    double minimum;
    double (*maximum)(double W, double H); // W sensor columns, H sensor rows
    bool default_from_state;               // the list starts from the value in use, else from `def`
    double def;       // numbers: the default, and the state variable's value at load
    const char* text; // 's' settings: the same
    std::size_t at;   // state variable in device_state: int, double or char[256]; or
                      // dev_no_state
    int capability;   // DEV_CAP_* that reads and writes the setting, or dev_no_capability
    dev_cap_effect effect;
};

constexpr std::size_t dev_no_state = static_cast<std::size_t>(-1);
constexpr int dev_no_capability = -1;

// One row's record.  The columns become C++ through the helper macros below.
#define DEV_ROW_NUMBER_i(value) value
#define DEV_ROW_NUMBER_x(value) value
#define DEV_ROW_NUMBER_d(value) value
#define DEV_ROW_NUMBER_s(value) 0
#define DEV_ROW_TEXT_i(value) nullptr
#define DEV_ROW_TEXT_x(value) nullptr
#define DEV_ROW_TEXT_d(value) nullptr
#define DEV_ROW_TEXT_s(value) value
#define DEV_ROW_FROM_STATE true
#define DEV_ROW_FROM_ROW false
#define DEV_ROW_AT_VALUE(key) offsetof(device_state, values.key)
#define DEV_ROW_AT_IMAGE_LEFT(key) offsetof(device_state, image.left)
#define DEV_ROW_AT_IMAGE_TOP(key) offsetof(device_state, image.top)
#define DEV_ROW_AT_IMAGE_WIDTH(key) offsetof(device_state, image.width)
#define DEV_ROW_AT_IMAGE_HEIGHT(key) offsetof(device_state, image.height)
#define DEV_ROW_AT_IMAGE_BPP(key) offsetof(device_state, image.bpp)
#define DEV_ROW_AT_LIST_ONLY(key) dev_no_state
#define DEV_ROW_CAP_CAP(name, effect) DEV_CAP_##name, dev_cap_effect::effect
#define DEV_ROW_CAP_NO_CAP dev_no_capability, dev_cap_effect::none
#define DEV_ROW(key, id, section, type, minimum, maximum, from, def, state, capability, ...)       \
    {PELX_##key,                                                                                   \
     #key,                                                                                         \
     #section,                                                                                     \
     (#type)[0],                                                                                   \
     minimum,                                                                                      \
     [](double W, double H) -> double {                                                            \
         return static_cast<void>(W), static_cast<void>(H), maximum;                               \
     },                                                                                            \
     DEV_ROW_FROM_##from,                                                                          \
     DEV_ROW_NUMBER_##type(def),                                                                   \
     DEV_ROW_TEXT_##type(def),                                                                     \
     DEV_ROW_AT_##state(key),                                                                      \
     DEV_ROW_CAP_##capability},

// In the order in which the list is built: section by section, settings in creation order.
inline constexpr dev_setting_row dev_setting_rows[] = {KW_DEVICE_SETTINGS(DEV_ROW)};

// The order in which an open copies the settings from the list into the device state.
#define DEV_COPIED(key) PELX_##key,
inline constexpr PELX_PROPS_ID dev_copy_order[] = {KW_DEVICE_SETTINGS_COPY_ORDER(DEV_COPIED)};
#undef DEV_COPIED

constexpr bool dev_rows_hold_every_id_once() {
    for (int id = 0; id < PELX_PROPS_COUNT; ++id) {
        int rows = 0;
        for (const dev_setting_row& row : dev_setting_rows) rows += row.id == id ? 1 : 0;
        if (rows != 1) return false;
    }
    return true;
}
static_assert(dev_rows_hold_every_id_once(),
              "one row for each identifier 0 to PELX_PROPS_COUNT - 1");

// The copy order names every setting that the state keeps, once, and no other.
constexpr bool dev_copy_order_is_complete() {
    for (const dev_setting_row& row : dev_setting_rows) {
        int copies = 0;
        for (PELX_PROPS_ID id : dev_copy_order) copies += id == row.id ? 1 : 0;
        if (copies != (row.at != dev_no_state ? 1 : 0)) return false;
    }
    return true;
}
static_assert(dev_copy_order_is_complete(), "every setting of the state copied once");

// A row with a capability has one of the effects of a setting, a row without one has none.
constexpr bool dev_cap_effects_fit_rows() {
    for (const dev_setting_row& row : dev_setting_rows) {
        const bool reached = row.capability != dev_no_capability;
        const bool setting_effect =
            row.effect >= dev_cap_effect::store && row.effect <= dev_cap_effect::pitch;
        if (reached != setting_effect || (!reached && row.effect != dev_cap_effect::none))
            return false;
    }
    return true;
}
static_assert(dev_cap_effects_fit_rows(), "setting rows carry the effects of a setting only");

// Indexes into dev_setting_rows (-1: none), which compile-time code can use as well as any.
constexpr int dev_no_row = -1;

// The row of setting `id`.
constexpr int dev_setting_row_of(int id) {
    for (int i = 0; i < static_cast<int>(std::size(dev_setting_rows)); ++i)
        if (dev_setting_rows[i].id == id) return i;
    return dev_no_row;
}

// The row of the setting that capability `id` reaches.
constexpr int dev_setting_row_of_cap(int id) {
    for (int i = 0; i < static_cast<int>(std::size(dev_setting_rows)); ++i)
        if (dev_setting_rows[i].capability == id) return i;
    return dev_no_row;
}

#endif
