// The camera device's process-wide state, shared by the device's source files, and the error
// helpers that every entry point uses.
#ifndef DEV_STATE_H
#define DEV_STATE_H

#include <sys/time.h>

#include <cstddef>

#include "kw_device.h"

// ---------------------------------------------------------------------------------------------
// The device's process-wide state, all in one object, `dev` (dev_state.cpp), grouped by concern.
// A device_state made afresh holds what loading the plug-in gives: every setting value is its
// default from the setting rows (kw_device_settings.h), everything else starts as written
// here.  The objects that the host reads by name (glob_dev, kw_device__, dev_props_list) stand
// beside it.

// Texts of the device state hold at most this many characters and their terminating zero.
constexpr std::size_t dev_text_size = 256;

// The setting values in use: one variable per setting kept in the state (state VALUE in the
// setting rows), named by its key.  The window settings ILEFT, ITOP, IWIDTH, IHEIGHT and BPP
// live in the device's image record instead, which the snaps hand to the driver; DISP_GGAIN
// lives in the settings list only.
#define DEV_VALUE_TYPE_i int
#define DEV_VALUE_TYPE_x int
#define DEV_VALUE_TYPE_d double
#define DEV_VALUE_TYPE_s char
#define DEV_VALUE_EXTENT_i
#define DEV_VALUE_EXTENT_x
#define DEV_VALUE_EXTENT_d
#define DEV_VALUE_EXTENT_s [dev_text_size]
#define DEV_VALUE_MEMBER_VALUE(type, key) DEV_VALUE_TYPE_##type key DEV_VALUE_EXTENT_##type;
#define DEV_VALUE_MEMBER_IMAGE_LEFT(type, key)
#define DEV_VALUE_MEMBER_IMAGE_TOP(type, key)
#define DEV_VALUE_MEMBER_IMAGE_WIDTH(type, key)
#define DEV_VALUE_MEMBER_IMAGE_HEIGHT(type, key)
#define DEV_VALUE_MEMBER_IMAGE_BPP(type, key)
#define DEV_VALUE_MEMBER_LIST_ONLY(type, key)
#define DEV_VALUE_MEMBER(key, id, section, type, minimum, maximum, from, def, state, ...)          \
    DEV_VALUE_MEMBER_##state(type, key)
struct dev_values {
    KW_DEVICE_SETTINGS(DEV_VALUE_MEMBER)
};
#undef DEV_VALUE_MEMBER

// The entry points that this platform does not support, each with its warned-once flag.
enum dev_unsupported {
    DEV_UNSUPPORTED_HOOK_EVENT,
    DEV_UNSUPPORTED_REG_WND_MESSAGE,
    DEV_UNSUPPORTED_IO_CONTROL,
    DEV_UNSUPPORTED_ATTACH_PALETTE,
    DEV_UNSUPPORTED_ENTER_NATIVE_MODE,
    DEV_UNSUPPORTED_LEAVE_NATIVE_MODE,
    DEV_UNSUPPORTED_LIVE_DISP_SCROLL,
    DEV_UNSUPPORTED_LIVE_DISP_ZOOM,
    DEV_UNSUPPORTED_OPEN_DLG_BOX,
    DEV_UNSUPPORTED_COUNT
};

// How the grab takes its images (dev.grab.mode), set through DEV_Control DEV_CTL_GRAB_MODE.
enum dev_grab_mode {
    DEV_GRAB_DOUBLE_BUFFERED = -1, // two capture images, one filling while the other is read
    DEV_GRAB_SNAP_AND_WAIT = -2    // one snap per grab, waited for
};

// The settings list's section table (dev_settings.cpp).
struct dev_list_state {
    int sections[256] = {}; // section indexes in creation order
    int section_count = 0;  // entries of sections in use
};

// The settings file (dev_open.cpp).
struct dev_file_state {
    char path[1024] = {};
    // The settings file did not read whole and its text could not be kept as "<name>.bak":
    // the close leaves the file as it is rather than lose what the user wrote.
    bool kept = false;
};

// The image window (dev_apply.cpp, dev_grab.cpp).
struct dev_window_state {
    int flags = 0;      // bit DEV_FULL_FRAME: the window covers the whole sensor
    bool dirty = false; // the next grab re-applies the image window
};

// Grabbing (dev_grab.cpp).
struct dev_grab_state {
    int mode = DEV_GRAB_SNAP_AND_WAIT;
    int white_balance_on = 0;
    bool bufs_ready = false;
    long parent_buf = -1;
    TCaptImage capt_imgs[2] = {{0, 0, nullptr, -1, -1}, {0, 0, nullptr, -1, -1}};
    int capt_img_count = 2;
    int capt_index = 0;
    bool capt_running = false;
    bool capt_pending = false; // a capture into capt_imgs[capt_index] is started, not taken
};

// Shading references (dev_shading.cpp).
struct dev_shading_state {
    unsigned char* white = nullptr;
    unsigned char* black = nullptr;
    long black_buf = -1;
    int pitch = 0, width = 0, height = 0;
};

struct device_state {
    device_state(); // the setting values from the setting rows' defaults (dev_state.cpp)

    dev_values values{};
    TImageSize image{}; // left ILEFT, top ITOP, width IWIDTH, height IHEIGHT, bpp BPP
    dev_list_state list;
    dev_file_state file;
    dev_window_state window;
    dev_grab_state grab;
    dev_shading_state shading;
    bool rle_initialised = false;                        // dev_apply.cpp
    int switch_read_enabled = 0;                         // capability control (dev_caps.cpp)
    bool unsupported_warned[DEV_UNSUPPORTED_COUNT] = {}; // the frame (kw_device.cpp)
};
extern device_state dev; // dev_state.cpp

// Address of the state variable of setting `id` (int, double or char[256] by its type), or
// null for a setting that lives in the settings list only.  dev_state.cpp.
void* dev_value_address(int id);
// Puts the setting rows' default of setting `id` into its state variable.  dev_state.cpp.
void dev_take_default(int id);
// Copies every setting from the list into the state in the open's order; stops at the first
// negative result and returns it, else 0.  dev_settings.cpp.
int dev_copy_values(void);

// ---------------------------------------------------------------------------------------------
// Settings list (dev_settings.cpp).
extern int dev_props_list; // -1 while there is none

// ---------------------------------------------------------------------------------------------
// Applying settings (dev_apply.cpp).
enum { DEV_FULL_FRAME = 0x100 };

int dev_apply_settings();    // 1; failures thrown
int dev_apply_expose_gain(); // 1; -100 thrown
void dev_fit_window(int* left, int* top, int* width, int* height, int flags);
int dev_set_window();
int dev_set_window_binned();
int dev_set_binning();
void dev_update_full_frame();
int initRLE();

// ---------------------------------------------------------------------------------------------
// Grabbing (dev_grab.cpp).
int dev_AllocChildBuf(long* parent, long* child, unsigned char* memory, int width, int height,
                      int pitch);
int dev_reapply_window();
int dev_apply_colour(long buffer);
int dev_attach_buffer(long handle, long* buf);

// ---------------------------------------------------------------------------------------------
// Shading (dev_shading.cpp).
int dev_load_shading_images();
int dev_set_line_scan_shading();

// ---------------------------------------------------------------------------------------------
// Errors (kw_device.cpp).  Every failure is recorded in the imaging library's error space and
// thrown as a plain int.

// Records `code` and throws it.
[[noreturn]] void dev_fail(int code);
// Throws the code that the imaging library or the driver already recorded.
[[noreturn]] void dev_fail_current();
// For inner calls that return 0 after recording a code.
inline void dev_check(int result) {
    if (result == 0) dev_fail_current();
}
// Throws -605 for a handle below HANDLE_BASE.
void dev_check_handle(long handle);

// Runs a guarded entry point: errno cleared, work() run; 1 when it completes, else 0 with the
// code recorded and the exit trace composed in a buffer of the call's own.
int dev_guard_run(const char* name, void (*work)(void*), void* context);
template <class Work>
int dev_guard(const char* name, Work&& work) {
    return dev_guard_run(
        name, [](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

#endif
