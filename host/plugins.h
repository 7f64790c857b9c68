// The three plug-ins as kwhost loads them: where they lie, and their entry points bound by
// name the way the camera's framework binds them.
#ifndef KWHOST_PLUGINS_H
#define KWHOST_PLUGINS_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bk1d_interface.h"
#include "kw_device.h"
#include "kw_device_caps.h"
#include "loader.h"

namespace kwhost {

// Where the plug-ins are looked for: `option` when given, else the KWHOST_PLUGIN_DIR setting
// of the environment, else the folder ../lib beside the kwhost program (the build's layout:
// <build>/bin/kwhost and <build>/lib/lib*.so).
std::string plugin_dir(const std::string& option);

// The file of plug-in `name` ("kw_device") in `dir`.
std::string plugin_path(const std::string& dir, const std::string& name);

// libkw_device: the entry points the host calls and the property store behind the settings.
struct device_plugin {
    kw::plugin library;
    int (*Open)(long*, const char*);
    int (*Close)(long);
    int (*Grab)(long, long*);
    int (*ControlCaps)(int, int, const void*);
    int (*InquireCaps)(int, int, void*);
    int (*Control)(int, int, const void*);
    int (*GetCapsList)(int);
    int (*InquireCapsList)(int, long, long, long*, char**, char**, DCTL_RANGETYPE*, void**);
    int (*GetVersion)(char*, long);
    int (*GetInfoString)(void*);
    // The settings list and its store.
    int (*init_props)();
    int (*set_val)(int, int, const void*);
    int* props_list;
    int (*read_from_file)(int, const char*, int);
    int (*write_to_file)(int, const char*, int);
    int (*read_stream)(int, std::FILE*, int); // read_file
    int (*find_prop)(int, const char*);
    const char* (*get_sprop)(int, int, int);
    int (*get_path)(int, const char*);
    int (*data_type)(int, int);
    void (*free_list)(int);
    int (*make_list)(int, int);
    // The device record, and the helper that releases the capability list it holds.
    KW_DEVICE_RECORD* record;
    int (*FreeList)(DSTR_PROPERTY_LIST*, long);

    explicit device_plugin(const std::string& path);
    // The device keeps its capability list until a later DEV_GetCapsList replaces it; once
    // the plug-in is unloaded nobody could, so the list is released just before.
    ~device_plugin();
    device_plugin(const device_plugin&) = delete;
    device_plugin& operator=(const device_plugin&) = delete;
};

// libbk1d_ean128 and one decoder object from its factory, handed back when this goes.
struct decoder_plugin {
    kw::plugin library;
    decoder_1d_interface* (*create)(int);
    void (*destroy)(int, decoder_1d_interface*);
    decoder_1d_interface* decoder = nullptr;

    explicit decoder_plugin(const std::string& path);
    ~decoder_plugin();
    decoder_plugin(const decoder_plugin&) = delete;
    decoder_plugin& operator=(const decoder_plugin&) = delete;
};

// libkw_dummy.
struct dummy_plugin {
    kw::plugin library;
    int (*GetVersion)(char*, int);
    explicit dummy_plugin(const std::string& path);
};

// Loading failures as kwhost reports them (failure with the loader's message).
std::unique_ptr<device_plugin> load_device(const std::string& dir);
std::unique_ptr<decoder_plugin> load_decoder(const std::string& dir);
std::unique_ptr<dummy_plugin> load_dummy(const std::string& dir);

// "DEV_Open: Invalid settings file name (-603)": the failure of a device call, with the
// imaging library's text for the code.
[[noreturn]] void device_failure(const std::string& call, int code);

// An open device: DEV_Open with the settings file; DEV_Close (which writes the settings
// back) when it goes.  A settings name with ".ddc" before its end is refused (usage_error).
class device_session {
public:
    device_session(device_plugin& device, const std::string& settings_file);
    ~device_session();
    device_session(const device_session&) = delete;
    device_session& operator=(const device_session&) = delete;

    long handle() const { return handle_; }
    // DEV_Close now, then the settings file read back: failure when it does not hold the
    // values in force (the save did not happen).  Later calls do nothing.
    void close();

    // The capability list (DEV_GetCapsList, then DEV_InquireCapsList entry by entry).
    struct capability {
        long id = 0;
        std::string name;
        DCTL_RANGETYPE range_type = DCTL_RANGE_NONE;
        DCTL_RANGE_I range{}; // kind 1 only
    };
    std::vector<capability> capabilities();

    // DEV_InquireCaps with the capability's own type; false when the device wrote nothing.
    bool inquire(int id, double& value);
    // The same, held to what an int holds.
    bool inquire(int id, int& value);
    // DEV_ControlCaps with the capability's own type: an int, or a double (capability_is_double).
    void control_caps(int id, double value);
    // DEV_Control.
    void control(int id, int value);
    // DEV_Grab into `buffer` (-1 before the first grab).
    void grab(long& buffer);

private:
    // DEV_Close without the check, for an open that failed and for the destructor.
    void shut();

    device_plugin& device_;
    std::string settings_file_;
    long handle_ = -1;
};

// True for the capability ids whose values are doubles.
inline bool capability_is_double(int id) {
    return kw_device_cap_argument(id) == DEV_CAP_ARGUMENT_DOUBLE;
}

} // namespace kwhost

#endif
