// Process-wide state of the camera device, shared by the device's source files, and the
// error helpers that every entry point uses.
#ifndef DEV_STATE_H
#define DEV_STATE_H

#include <sys/time.h>

#include "kw_device.h"

// ---------------------------------------------------------------------------------------------
// Setting values in use (kw_device.cpp holds them; dev_settings.cpp maps identifiers to them).
// The window fields ILEFT, ITOP, IWIDTH, IHEIGHT and BPP live in dev_image, the device's
// image record that the snaps hand to the driver.
struct dev_values {
    int EXPOSE, GAIN, RATIO, OFFSET, AUTO_OFFSET, DAC, TRIGMOD, VIDEOMOD, QVGA, FLASH, DATACLIP;
    int LEDS, DIGIO, HSPEED_READ_OUT, OVERL_EXPOSE, FRAME_DELAY, LINE_DELAY;
    int SHADCORR;
    char SC_WIMG[256], SC_BIMG[256];
    int LTRIGMODE, LTRIGDIVIDER, SKIP_PIXELS, LTRIG_FAST_INPUT;
    int BINNING_MODE, BINNING_OPT, COL_BINNING, LINE_BINNING;
    int IPITCH, BYPP;
    int DISPX, DISPY, CAPTX, CAPTY;
    int TO_SNAP, TOV_SEC, TOV_USEC;
    int PARITY;
    double RED_GAIN, RED_OFFSET, GREEN_GAIN, GREEN_OFFSET, BULE_GAIN, BULE_OFFSET, DIG_GAIN;
    int RLE_ENABLE;
};
extern dev_values dev_val;   // built-in defaults at load
extern TImageSize dev_image; // left ILEFT, top ITOP, width IWIDTH, height IHEIGHT, bpp BPP

// Address of the state variable of setting `id` (int, double or char[256] by its type), or
// null for DISP_GGAIN, which lives in the settings list only.  dev_settings.cpp.
void* dev_value_address(int id);
// Copies every setting from the list into the state in the open's order; stops at the first
// negative result and returns it, else 0.  dev_settings.cpp.
int dev_copy_values(void);

// ---------------------------------------------------------------------------------------------
// Settings list (dev_settings.cpp) and settings file (dev_open.cpp).
extern int dev_props_list;    // -1 while there is none
extern int dev_sections[256]; // section indexes in creation order
extern int dev_section_count; // entries of dev_sections in use
extern char settings_path[1024];

// ---------------------------------------------------------------------------------------------
// Applying settings (dev_apply.cpp).
enum { DEV_FULL_FRAME = 0x100 };
extern int window_flags; // bit DEV_FULL_FRAME: the window covers the whole sensor
extern bool rle_initialised;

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
extern int grab_mode;     // -2 snap and wait, -1 double-buffered
extern bool window_dirty; // the next grab re-applies the image window
extern int white_balance_on;
extern bool bufs_ready;
extern long grab_parent_buf;
extern TCaptImage capt_imgs[2];
extern int capt_img_count;
extern int capt_index;
extern bool capt_running;

int dev_AllocChildBuf(long* parent, long* child, unsigned char* memory, int width, int height,
                      int pitch);
int dev_reapply_window();
int dev_apply_colour(long buffer);
int dev_attach_buffer(long handle, long* buf);

// ---------------------------------------------------------------------------------------------
// Shading (dev_shading.cpp).
extern unsigned char* sc_white;
extern unsigned char* sc_black;
extern long sc_black_buf;
extern int sc_pitch, sc_width, sc_height;

int dev_load_shading_images();
int dev_set_line_scan_shading();

// ---------------------------------------------------------------------------------------------
// Capability control (dev_caps.cpp).
extern int switch_read_enabled;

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
