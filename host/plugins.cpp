// Loading the plug-ins and calling the device the way the camera's framework does.
#include "plugins.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "cli.h"
#include "kw_ipl.h"
#include "settings_file.h"

namespace kwhost {

// An environment setting that is empty counts as unset. If the program's own path cannot be read,
// the result is "lib", relative to the working directory.
std::string plugin_dir(const std::string& option) {
    if (!option.empty()) return option;
    if (const char* setting = std::getenv("KWHOST_PLUGIN_DIR"))
        if (*setting) return setting;
    char exe[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return "lib";
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(exe, static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    std::string bin = slash == std::string::npos ? "." : path.substr(0, slash);
    slash = bin.rfind('/');
    // Drops the program name and then its folder: /opt/kw/bin/kwhost gives /opt/kw/lib, and
    // /bin/kwhost gives /lib.
    return (slash == std::string::npos ? std::string(".") : bin.substr(0, slash)) + "/lib";
}

// The result contains a slash in every case, so dlopen takes it as a file path and does not search
// the system's library folders.
std::string plugin_path(const std::string& dir, const std::string& name) {
    return dir + "/lib" + name + ".so";
}

// Binds everything up front, so a missing name fails the load and not a later call. If a bind
// throws, the destructor body does not run, but the finished member `library` is destroyed and
// unloads the plug-in. The types given to bind are not checked against the plug-in, so they must
// match its exports exactly.
device_plugin::device_plugin(const std::string& path) : library(path) {
    Open = library.bind<int(long*, const char*)>("DEV_Open");
    Close = library.bind<int(long)>("DEV_Close");
    Grab = library.bind<int(long, long*)>("DEV_Grab");
    ControlCaps = library.bind<int(int, int, const void*)>("DEV_ControlCaps");
    InquireCaps = library.bind<int(int, int, void*)>("DEV_InquireCaps");
    Control = library.bind<int(int, int, const void*)>("DEV_Control");
    GetCapsList = library.bind<int(int)>("DEV_GetCapsList");
    InquireCapsList =
        library.bind<int(int, long, long, long*, char**, char**, DCTL_RANGETYPE*, void**)>(
            "DEV_InquireCapsList");
    GetVersion = library.bind<int(char*, long)>("DEV_GetVersion");
    GetInfoString = library.bind<int(void*)>("DEV_GetInfoString");
    // A mangled C++ name carries the parameter types, so changing those in the plug-in changes the
    // symbol and this lookup fails.
    init_props = library.bind<int()>("_Z14dev_init_propsv");
    set_val = library.bind<int(int, int, const void*)>("_Z11dev_set_valiiPKv");
    // Points at the plug-in's own variable, so each read sees its present value; it is valid only
    // while the library stays loaded.
    props_list = &library.data<int>("dev_props_list");
    read_from_file = library.bind<int(int, const char*, int)>("prop_read_from_file");
    write_to_file = library.bind<int(int, const char*, int)>("prop_write_to_file");
    read_stream = library.bind<int(int, std::FILE*, int)>("read_file");
    find_prop = library.bind<int(int, const char*)>("prop_find_prop");
    get_sprop = library.bind<const char*(int, int, int)>("prop_get_sprop");
    get_path = library.bind<int(int, const char*)>("prop_get_path");
    data_type = library.bind<int(int, int)>("check_data_type");
    free_list = library.bind<void(int)>("prop_free_prop_list");
    make_list = library.bind<int(int, int)>("prop_make_new_prop_list");
    record = &library.data<KW_DEVICE_RECORD>("glob_dev");
    FreeList = library.bind<int(DSTR_PROPERTY_LIST*, long)>("_Z8FreeListP18DSTR_PROPERTY_LISTl");
}

device_plugin::~device_plugin() {
    // This body runs before the member `library` is destroyed, so the code of FreeList and the
    // record are still mapped.
    if (record->caps_list) {
        FreeList(record->caps_list, record->caps_count);
        record->caps_list = nullptr;
        record->caps_count = 0;
    }
}

decoder_plugin::decoder_plugin(const std::string& path) : library(path) {
    create = library.bind<decoder_1d_interface*(int)>("new_server_interface");
    destroy = library.bind<void(int, decoder_1d_interface*)>("delete_server_interface");
    // The factory's result is not tested here, so `decoder` can be null; the destructor skips the
    // hand-back in that case.
    decoder = create(0);
}

decoder_plugin::~decoder_plugin() {
    if (decoder) destroy(0, decoder);
}

dummy_plugin::dummy_plugin(const std::string& path) : library(path) {
    GetVersion = library.bind<int(char*, int)>("DUMMY_GetVersion");
}

namespace {

// Turns a load_error, and with it the derived missing_symbol, into a failure that also names the
// folder searched and how to choose another.
template <class Plugin>
std::unique_ptr<Plugin> load_plugin(const std::string& dir, const char* name) {
    try {
        return std::make_unique<Plugin>(plugin_path(dir, name));
    } catch (const kw::load_error& e) {
        throw failure(std::string("cannot load lib") + name + ": " + e.what() +
                      " (plug-in folder " + dir +
                      "; --plugin-dir or KWHOST_PLUGIN_DIR chooses "
                      "another)");
    }
}

} // namespace

std::unique_ptr<device_plugin> load_device(const std::string& dir) {
    return load_plugin<device_plugin>(dir, "kw_device");
}
std::unique_ptr<decoder_plugin> load_decoder(const std::string& dir) {
    return load_plugin<decoder_plugin>(dir, "bk1d_ean128");
}
std::unique_ptr<dummy_plugin> load_dummy(const std::string& dir) {
    return load_plugin<dummy_plugin>(dir, "kw_dummy");
}

void device_failure(const std::string& call, int code) {
    throw failure(call + ": " + IPL_GetErrorString(code) + " (" + std::to_string(code) + ")", code);
}

namespace {

// Throws the failure of a throwing entry point's call: a raised code, or a result of 0 with
// the code recorded.
void require_success(const std::string& call, const kw::call_result& outcome) {
    // Tested first because `result` is also 0 after a throw; the raised code would otherwise be
    // replaced by the recorded one.
    if (outcome.thrown) device_failure(call, outcome.code);
    if (outcome.result == 0) device_failure(call, IPL_GetErrorCode2());
}

} // namespace

// Checks the name and the file first, then opens the device. A damaged file that the device still
// opens is no failure: the session stays open and a warning on stderr tells what the close will do
// to the file.
device_session::device_session(device_plugin& device, const std::string& settings_file)
    : device_(device), settings_file_(settings_file) {
    check_settings_name(settings_file);
    // A file that cannot be read is refused here, with the reason; one that does not read whole
    // is reported once the device has opened it (and kept its copy, or not).
    const std::string backup = settings_file + ".bak";
    struct stat old_backup {};
    // Taken before the open, so that a backup left from an earlier run can be told from one made
    // now.
    const bool had_backup = lstat(backup.c_str(), &old_backup) == 0;
    const std::string damaged = check_before_open(device_, settings_file);
    // Stays -1 if the open hands out no handle.
    long handle = -1;
    kw::call_result opened = kw::call_throwing(device_.Open, &handle, settings_file.c_str());
    // An open that fails late has handed out a handle and brought the sensor up; closing it
    // shuts the sensor down and releases the settings list again.
    handle_ = handle;
    try {
        require_success("DEV_Open(" + settings_file + ")", opened);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the device has to be closed here.
        shut();
        throw;
    }
    if (damaged.empty()) return;
    struct stat new_backup {};
    // Counts as a fresh copy only if it is a regular file that was absent before or now has
    // another inode or device number. lstat does not follow links, so a symbolic link under that
    // name does not count.
    const bool copied = lstat(backup.c_str(), &new_backup) == 0 && S_ISREG(new_backup.st_mode) &&
                        (!had_backup || new_backup.st_ino != old_backup.st_ino ||
                         new_backup.st_dev != old_backup.st_dev);
    if (copied)
        std::fprintf(stderr,
                     "kwhost: %s; the file as it was is kept in %s, and the close "
                     "writes the values in force\n",
                     damaged.c_str(), backup.c_str());
    else
        std::fprintf(stderr,
                     "kwhost: %s; no copy %s could be made, so the close leaves the "
                     "file as it is\n",
                     damaged.c_str(), backup.c_str());
}

device_session::~device_session() {
    shut();
}

void device_session::close() {
    if (handle_ < HANDLE_BASE) return;
    // The list number and the values are fetched while the device is open, because closing
    // releases the settings list. A negative number means there is no list, and the check after
    // the close is skipped.
    const int list = *device_.props_list;
    const settings_values in_force = list >= 0 ? values_in(device_, list) : settings_values{};
    // Resets handle_ before the check, so if check_saved throws, the destructor does not close the
    // device again.
    shut();
    if (list >= 0) check_saved(device_, settings_file_, in_force);
}

// Can be called repeatedly, since the handle is reset. The result of DEV_Close is dropped; close()
// detects a failed save by reading the file back.
void device_session::shut() {
    if (handle_ >= HANDLE_BASE) device_.Close(handle_);
    handle_ = -1;
}

// Asks for the number of entries first, then for each entry by index. The device returns the count
// through the range pointer as a 32-bit integer; a null pointer counts as no entries.
std::vector<device_session::capability> device_session::capabilities() {
    const int handle = static_cast<int>(handle_);
    if (!device_.GetCapsList(handle)) device_failure("DEV_GetCapsList", IPL_GetErrorCode2());
    DCTL_RANGETYPE type = DCTL_RANGE_NONE;
    void* range = nullptr;
    if (!device_.InquireCapsList(handle, 0, DEV_CAPS_LIST_COUNT, nullptr, nullptr, nullptr, &type,
                                 &range))
        device_failure("DEV_InquireCapsList", IPL_GetErrorCode2());
    const int count = range ? *static_cast<const int32_t*>(range) : 0;
    std::vector<capability> list;
    for (int index = 0; index < count; ++index) {
        capability entry;
        long id = 0;
        char* name = nullptr;
        char* description = nullptr;
        // Cleared each round, so that an entry without a range is not read through the previous
        // entry's pointer.
        range = nullptr;
        if (!device_.InquireCapsList(handle, index, DEV_CAPS_LIST_BY_INDEX, &id, &name,
                                     &description, &entry.range_type, &range))
            device_failure("DEV_InquireCapsList", IPL_GetErrorCode2());
        entry.id = id;
        entry.name = name ? name : "";
        // The pointer is read as DCTL_RANGE_I only for this kind; other entries keep the zeroed
        // range.
        if (entry.range_type == DCTL_RANGE_INT && range)
            entry.range = *static_cast<DCTL_RANGE_I*>(range);
        list.push_back(entry);
    }
    return list;
}

bool device_session::inquire(int id, double& value) {
    // Marks an int the device did not write, so INT_MIN itself cannot be told from no answer.
    // Doubles have no such mark: a successful call for them returns true, with 0.0 if nothing was
    // written.
    const int untouched = INT_MIN;
    int read = untouched;
    double read_double = 0.0;
    // The device gets an untyped pointer, so the variable behind it must have the capability's own
    // type.
    void* target = capability_is_double(id) ? static_cast<void*>(&read_double) : &read;
    require_success("DEV_InquireCaps(" + std::to_string(id) + ")",
                    kw::call_throwing(device_.InquireCaps, static_cast<int>(handle_), id, target));
    if (capability_is_double(id)) {
        value = read_double;
        return true;
    }
    if (read == untouched) return false;
    value = read;
    return true;
}

bool device_session::inquire(int id, int& value) {
    double read = 0.0;
    if (!inquire(id, read)) return false;
    // Clamped before the cast, which would be undefined outside the range of int: 3e9 becomes
    // 2147483647. Fractions are cut off, so 2.9 becomes 2.
    value = static_cast<int>(std::max<double>(INT_MIN, std::min<double>(INT_MAX, read)));
    return true;
}

void device_session::control_caps(int id, double value) {
    // The device clamps to the setting's range; a value beyond what an int holds is clamped
    // here first, since converting it would be undefined.
    const double limited = value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value;
    int as_int = static_cast<int>(limited);
    // Capabilities of type double get the caller's value unclamped; the limit applies to the int
    // alone.
    const void* source = capability_is_double(id) ? static_cast<const void*>(&value) : &as_int;
    require_success("DEV_ControlCaps(" + std::to_string(id) + ")",
                    kw::call_throwing(device_.ControlCaps, static_cast<int>(handle_), id, source));
}

// Passes the address of an int whatever the id, unlike control_caps, which picks the type by
// capability.
void device_session::control(int id, int value) {
    require_success("DEV_Control(" + std::to_string(id) + ")",
                    kw::call_throwing(device_.Control, static_cast<int>(handle_), id, &value));
}

// Grab is called directly, not through call_throwing, so only a result of 0 is turned into a
// failure here.
void device_session::grab(long& buffer) {
    if (!device_.Grab(handle_, &buffer)) device_failure("DEV_Grab", IPL_GetErrorCode2());
}

} // namespace kwhost
