// The settings file as kwhost handles it: the name the device will use, the device's settings
// list built on its own, and the check that a save left the values in force in the file.
#ifndef KWHOST_SETTINGS_FILE_H
#define KWHOST_SETTINGS_FILE_H

#include <string>
#include <utility>
#include <vector>

#include "plugins.h"

namespace kwhost {

// Refuses (usage_error) a settings name in which ".ddc", in any case, appears before the end:
// the device cuts the name after the first ".ddc" and would work on another file.
void check_settings_name(const std::string& path);

// The device's settings list, built with the ranges of the (simulated) sensor, and the
// sensor driver started for it; both released when this goes.
class settings_list {
public:
    explicit settings_list(device_plugin& device);
    ~settings_list();
    settings_list(const settings_list&) = delete;
    settings_list& operator=(const settings_list&) = delete;

    int list() const { return list_; }
    std::string slot(int index, int slot) const;
    char type(int index) const;
    // The value as the settings file shows it ("0x1f", "2.500").
    std::string shown_value(int index) const;
    // "0..255", "0.1..10", "text".
    std::string range(int index) const;

private:
    device_plugin& device_;
    int list_ = -1;
};

// Every setting of `list` with its value as the settings file shows it.
using settings_values = std::vector<std::pair<std::string, std::string>>;
settings_values values_in(device_plugin& device, int list);

// Reads `path` back through the store and throws failure, with the reason, when it does not
// hold `expected`: the save that should have written them did not happen.
void check_saved(device_plugin& device, const std::string& path, const settings_values& expected);

} // namespace kwhost

#endif
