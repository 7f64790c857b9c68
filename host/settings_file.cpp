// The settings file as kwhost handles it.
#include "settings_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "cli.h"
#include "zqsensor.h"

namespace kwhost {

namespace {

// The value text of a list's setting as the settings file shows it, the way the store's
// writer renders it ("" where the writer writes the name and "=" alone).
std::string shown(device_plugin& device, int list, int index) {
    // Text settings pass through unchanged, while 'i', 'x' and 'd' values are parsed and printed
    // again, so that two spellings of one number compare equal as strings.
    const char* text = device.get_sprop(list, index, PROP_VALUE);
    if (text == nullptr) return "";
    const int type = device.data_type(list, index);
    if (type != 'i' && type != 'x' && type != 'd') return text;
    char* end = nullptr;
    char number[64];
    if (type == 'd') {
        // Three decimals: "2.5" becomes "2.500", and a text with no number in it becomes "0.000"
        // because strtod then returns 0.
        std::snprintf(number, sizeof number, "%.3f", std::strtod(text, nullptr));
        return number;
    }
    // Base 0 accepts decimal, 0x and octal spellings, and the clamp keeps the cast to int in
    // range: "3000000000" ends as 2147483647, and "0x1f" as 31 for type 'i' or 0x1f for type 'x'.
    const long long value =
        std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, std::strtoll(text, &end, 0)));
    // strtoll leaves end at the start when it finds no digits; such a value shows as empty, not as
    // 0.
    if (end == text) return "";
    if (type == 'i')
        std::snprintf(number, sizeof number, "%d", static_cast<int>(value));
    else
        std::snprintf(number, sizeof number, "0x%x", static_cast<unsigned>(value));
    return number;
}

// Reads the file's key lines into a list of its own, every key created as an untyped text, so
// that each value comes back exactly as the file holds it (no range applied).
class file_values {
public:
    file_values(device_plugin& device, const std::string& path) : device_(device) {
        list_ = device_.make_list(4 * PELX_PROPS_COUNT, 0);
        // If no list could be made, its negative number becomes the result, so check_values
        // reports it like a failed read.
        result_ =
            list_ >= 0 ? device_.read_from_file(list_, path.c_str(), PROP_READ_NEW_KEYS) : list_;
    }
    file_values(device_plugin& device, prop_locked_file& file) : device_(device) {
        list_ = device_.make_list(4 * PELX_PROPS_COUNT, 0);
        // The stream is requested only once a list exists, and this constructor closes it; a
        // missing list or stream leaves the result at -1.
        std::FILE* stream = list_ >= 0 ? file.stream() : nullptr;
        result_ = stream != nullptr ? device_.read_stream(list_, stream, 1) : -1;
        if (stream != nullptr) std::fclose(stream);
    }
    ~file_values() {
        if (list_ >= 0) device_.free_list(list_);
    }
    // A copy would free the same list a second time in its destructor.
    file_values(const file_values&) = delete;
    file_values& operator=(const file_values&) = delete;

    int result() const { return result_; }
    // The value of `key`; false when the file holds no such key.
    bool value(const std::string& key, std::string& text) const {
        const int index = device_.find_prop(list_, key.c_str());
        const char* held = index >= 0 ? device_.get_sprop(list_, index, PROP_VALUE) : nullptr;
        if (held == nullptr) return false;
        text = held;
        return true;
    }

private:
    device_plugin& device_;
    int list_ = -1;
    int result_ = -1;
};

} // namespace

std::string store_text(device_plugin& device, int list) {
    // TMPDIR counts only when it is an absolute path; a relative one would make the folder depend
    // on the working directory.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kwhost-settings-XXXXXX";
    // mkdtemp replaces the X's in place, so from here on pattern holds the real folder name; the
    // folder is open to this user only.
    if (mkdtemp(&pattern[0]) == nullptr)
        throw failure("cannot make a private folder for the settings text (" +
                      std::string(std::strerror(errno)) + ")");
    const std::string file = pattern + "/settings.ddc";
    // The result is kept and tested only after the clean-up, so a failed save still leaves no file
    // or folder behind.
    const int saved = device.write_to_file(list, file.c_str(), 0);
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(file.c_str());
    // rmdir removes only an empty folder, so the file has to go first.
    rmdir(pattern.c_str());
    if (saved < 0) throw failure("the settings text could not be made; nothing was changed");
    return text;
}

std::string unreadable(const std::string& path) {
    // Call this straight after the failed open or read: the test below looks at errno, which other
    // calls in between may overwrite.
    const std::string reason = prop_io_reason();
    if (errno == EWOULDBLOCK)
        return path + ": locked by another process (waited " +
               std::to_string(PROP_LOCK_WAIT_MS / 1000) + " s)";
    if (reason == "not a regular file")
        return path + ": not a regular file; settings are read from and saved to regular " +
               "files only";
    return path + ": cannot be read (" + reason + ")";
}

int read_text(device_plugin& device, const std::string& text, int list) {
    // Mode "r" never writes to the buffer; an empty text is an empty stream (glibc 2.22 on).
    std::FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (stream == nullptr)
        throw failure("cannot read the settings (" + std::string(std::strerror(errno)) + ")");
    // The last argument is 0 here but 1 in file_values: unknown keys are not added to the list, so
    // one of them makes the read fail, which check_before_open relies on.
    const int result = device.read_stream(list, stream, 0);
    std::fclose(stream);
    return result;
}

failing_line first_unknown_key(device_plugin& device, int list, const std::string& text) {
    std::istringstream in(text);
    std::string line;
    failing_line found;
    // The number counts skipped lines too, so it matches what an editor shows for the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#' || line[0] == ' ' || line[0] == '\t' || line[0] == '[')
            continue;
        // The reader takes 255 characters of a line; the key lies within them.
        const std::size_t equals = line.substr(0, 255).find('=');
        // For "width=640" the '=' is at 5 and the key is "width". Blanks before the '=' stay part
        // of the key, and a line with no '=' in that stretch is passed over.
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        if (device.find_prop(list, key.c_str()) >= 0) continue;
        found.number = number;
        found.key = key;
        found.text = line;
        return found;
    }
    return found;
}

std::string check_before_open(device_plugin& device, const std::string& path) {
    prop_locked_file file;
    if (!file.open(path.c_str(), false)) {
        // A missing file is no error and gives no note.
        if (file.absent()) return "";
        throw failure(unreadable(path) + "; the device would neither read nor replace it");
    }
    std::string text;
    if (!file.content(text)) throw failure(unreadable(path));
    // The store's reader says whether the file reads whole (no rule of ours could say it as
    // the device will); only when it does not is the text looked at again for the line that
    // stops it.  Cheap: the text is in memory, and the list is the device's own one, built
    // and gone before DEV_Open builds it again (never two at once).
    const settings_list settings(device);
    if (read_text(device, text, settings.list()) >= 0) return "";
    // The search needs the same list that the read just used, since its keys are the ones the
    // device knows.
    const failing_line line = first_unknown_key(device, settings.list(), text);
    // The read failed although no key was unknown, so there is no line to point at.
    if (line.number == 0) return path + ": holds no settings; the close writes the values in force";
    return path + ": line " + std::to_string(line.number) + " \"" + printable(line.text) +
           "\": no setting called \"" + printable(line.key) +
           "\"; the device stops reading there (the settings after it keep their defaults)";
}

std::size_t find_ddc(const std::string& name) {
    std::string lower = name;
    // Lowering the case keeps the length, so the position found also fits the original name. The
    // unsigned char parameter matters because tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(".ddc");
}

void check_settings_name(const std::string& path) {
    const std::size_t found = find_ddc(path);
    // "cam.ddc" passes, as 3 + 4 is its length of 7; "cam.ddc.bak" is refused, and the message
    // names "cam.ddc". A second ".ddc" at the end does not help, because the first one decides.
    // Names without ".ddc" pass.
    if (found != std::string::npos && found + 4 != path.size())
        throw usage_error("settings file " + printable(path) + ": \".ddc\" must end the name " +
                          "(the device would use " + printable(path.substr(0, found + 4)) +
                          " instead)");
}

settings_list::settings_list(device_plugin& device) : device_(device) {
    // The driver has to be up before init_props, which builds the list with the sensor's ranges.
    if (init_zqsensor() < 0) device_failure("init_zqsensor", DEV_ERR_DRIVER_INIT);
    device_.init_props();
    // The list belongs to the device plug-in's own props_list variable; this object keeps its
    // number and takes over freeing it.
    list_ = *device_.props_list;
}

settings_list::~settings_list() {
    // Released in the reverse order of the constructor. Setting props_list to -1 afterwards keeps
    // the device from holding the number of a freed list.
    device_.free_list(list_);
    *device_.props_list = -1;
    terminate_zqsensor();
}

std::string settings_list::slot(int index, int slot) const {
    const char* text = device_.get_sprop(list_, index, slot);
    return text ? text : "";
}

char settings_list::type(int index) const {
    // A type of zero or less becomes '?', which range() then treats like an integer type.
    const int t = device_.data_type(list_, index);
    return t > 0 ? static_cast<char>(t) : '?';
}

std::string settings_list::shown_value(int index) const {
    return shown(device_, list_, index);
}

std::string settings_list::range(int index) const {
    const char t = type(index);
    if (t == 's') return "text";
    const std::string min = slot(index, PROP_MIN), max = slot(index, PROP_MAX);
    if (t == 'd') {
        char text[80];
        // %g drops trailing zeros, so limits of "0.100" and "10.000" show as "0.1..10".
        std::snprintf(text, sizeof text, "%g..%g", std::strtod(min.c_str(), nullptr),
                      std::strtod(max.c_str(), nullptr));
        return text;
    }
    return min + ".." + max;
}

settings_values values_in(device_plugin& device, int list) {
    settings_values values;
    // Indexes without a name are skipped, so the result can be shorter than PELX_PROPS_COUNT; the
    // rest keep their index order.
    for (int index = 0; index < PELX_PROPS_COUNT; ++index) {
        const char* name = device.get_sprop(list, index, PROP_NAME);
        if (name != nullptr) values.emplace_back(name, shown(device, list, index));
    }
    return values;
}

namespace {

void check_values(const file_values& file, const std::string& path,
                  const settings_values& expected) {
    // Tested first, because after a failed read the list may be missing or only partly filled.
    if (file.result() < 0)
        throw failure(path + ": the settings were not saved (the file does not read back, " +
                      "property store result " + std::to_string(file.result()) + ")");
    // Stops at the first key that is missing or differs. Keys that the file holds beyond the
    // expected ones are not looked at.
    for (const auto& [key, value] : expected) {
        std::string in_file;
        if (!file.value(key, in_file))
            throw failure(path + ": the settings were not saved (the file holds no " + key + ")");
        // An exact text comparison: expected values must come in the form that values_in gives,
        // since "2.5" would not match a stored "2.500".
        if (in_file != value)
            throw failure(path + ": the settings were not saved (the file holds " + key + "=" +
                          printable(in_file) + ", the device " + key + "=" + printable(value) +
                          ")");
    }
}

} // namespace

void check_saved(device_plugin& device, const std::string& path, const settings_values& expected) {
    // The temporary lives until the full expression ends, so its list is freed even when
    // check_values throws.
    check_values(file_values(device, path), path, expected);
}

void check_saved(device_plugin& device, prop_locked_file& file, const std::string& path,
                 const settings_values& expected) {
    // Reads through the handle that already holds the lock instead of opening the path again; path
    // serves only for the messages.
    check_values(file_values(device, file), path, expected);
}

} // namespace kwhost
