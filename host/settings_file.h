// The settings file as kwhost handles it: the name the device will use, the device's settings
// list built on its own, and the check that a save left the values in force in the file.
#ifndef KWHOST_SETTINGS_FILE_H
#define KWHOST_SETTINGS_FILE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "plugins.h"
#include "prop_io.h"

namespace kwhost {

// Where the first ".ddc", in any case, starts in `name` (the device's test of a settings name
// and the place it cuts it); std::string::npos when there is none.
std::size_t find_ddc(const std::string& name);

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

// The text that the store's own writer makes of `list`, byte for byte as the device's close
// writes it: saved by the store into a private folder of this process, read back and removed
// (the store's save of the settings file itself would wait for a lock that kwhost holds).
// Throws failure when it cannot be made.
std::string store_text(device_plugin& device, int list);

// Why `path` could not be opened (prop_locked_file::open failed and it is not absent), as
// kwhost says it: "locked by another process", "not a regular file", or the system's reason.
std::string unreadable(const std::string& path);

// `text`, the whole content of a settings file as prop_locked_file::content read it, read into
// `list` through the store's reader (from memory: the file itself is read once); answers the
// store's result.  Throws failure when there is no memory for the stream.
int read_text(device_plugin& device, const std::string& text, int list);

// The first key line of `text` whose key `list` does not hold: where the device's reading of
// the file stops.  Number 0 when every key is known.
struct failing_line {
    int number = 0;
    std::string key, text;
};
failing_line first_unknown_key(device_plugin& device, int list, const std::string& text);

// Before caps, grab or demo open the device: failure when `path` is there but cannot be read
// (the device would neither read nor replace it); for a file that does not read whole, the
// note that says which line stops the reading (the device then keeps a copy "<path>.bak" and
// its close writes the values in force), else "".
std::string check_before_open(device_plugin& device, const std::string& path);

// Reads `path` back through the store and throws failure, with the reason, when it does not
// hold `expected`: the save that should have written them did not happen.
void check_saved(device_plugin& device, const std::string& path, const settings_values& expected);
// The same for a file held locked by `file`.
void check_saved(device_plugin& device, prop_locked_file& file, const std::string& path,
                 const settings_values& expected);

} // namespace kwhost

#endif
