// Image acquisition: the grab entry points, the buffers over the driver's image memory, the
// snaps (wait, time-out, double-buffered), colour parameters and tying a buffer to the device.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "dev_setting_rows.h"
#include "kw_base.h"
#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

constexpr int capt_capacity =
    static_cast<int>(sizeof dev.grab.capt_imgs / sizeof dev.grab.capt_imgs[0]);

// Attribute flags of a buffer over memory that someone else owns.
constexpr long foreign_memory_flags = 2097152;

// Capture images in use: never more than the table holds, whatever capt_img_count says.
int capture_images() {
    if (dev.grab.capt_img_count < 0) return 0;
    return dev.grab.capt_img_count < capt_capacity ? dev.grab.capt_img_count : capt_capacity;
}

void free_buffer(long& buf) {
    if (buf != -1) {
        IPL_BufFree(buf);
        buf = -1;
    }
}

// Refuses a capture image index outside the table instead of reading past it.
void check_capture_index(unsigned int index) {
    if (index >= static_cast<unsigned int>(capture_images())) dev_fail(DEV_ERR_SIZE);
}

unsigned int other_index(unsigned int index) {
    return index == 0 ? 1 : 0;
}

bool limit_given(const timeval& limit) {
    return limit.tv_sec > 0 && limit.tv_usec > 0;
}

// The part that snap_w4i and snap_wto share once the driver's first argument is known.
int snap(long* buf, TImageSize* image, int pitch, int wait) {
    int result = snap_async(wait, 0);
    if (result == ZQS_TIMEOUT) return 1; // the buffer keeps the previous image
    if (result < 0) {
        IPL_SetErrorCode(DEV_ERR_SNAP);
        return 0;
    }
    unsigned char* memory = get_buffer_ptr();
    int window[4];
    if (get_window_size(0, window) >= 0) {
        image->left = window[0];
        image->top = window[1];
        image->width = window[2];
        image->height = window[3];
    }
    if (dev.grab.bufs_ready) return 1;
    dev_AllocChildBuf(&dev.grab.parent_buf, buf, memory, image->width, image->height, pitch);
    dev.grab.bufs_ready = true;
    return 1;
}

struct colour_value {
    int buffer_id;
    PELX_PROPS_ID setting;
    std::size_t at; // the setting's state variable in device_state: a double, or an int for PARITY
};

// Colour values in the order in which they are read from and handed to a buffer.  Each carries
// its state variable, so that a grab reaches it without looking the setting up.
#define DEV_COLOUR_VALUE(key, property) {property, PELX_##key, offsetof(device_state, values.key)},
constexpr colour_value colour_values[] = {KW_DEVICE_SETTINGS_COLOUR(DEV_COLOUR_VALUE)};
#undef DEV_COLOUR_VALUE

// Each colour value's variable is the one that its setting row keeps.
constexpr bool colour_values_are_kept() {
    for (const colour_value& value : colour_values) {
        const int row = dev_setting_row_of(value.setting);
        if (row == dev_no_row || dev_setting_rows[row].at != value.at) return false;
    }
    return true;
}
static_assert(colour_values_are_kept(), "every colour value has its setting's state variable");

void* colour_variable(const colour_value& value) {
    return reinterpret_cast<unsigned char*>(&dev) + value.at;
}

void grab(long handle, long* buf) {
    dev_check_handle(handle);
    if (buf == nullptr) dev_fail(DEV_ERR_NOT_A_BUFFER); // no buffer variable to hand the image to
    if (dev.window.dirty) {
        dev_reapply_window();
        dev.window.dirty = false;
    }
    const timeval limit = {dev.values.TOV_SEC, dev.values.TOV_USEC};
    const bool double_buffered = dev.values.TO_SNAP != 1 && dev.grab.mode != DEV_GRAB_SNAP_AND_WAIT;
    if (dev.grab.capt_running && !double_buffered) {
        // Double-buffered capture moved the capture position; a single snap goes back to the
        // position that the settings ask for.
        const int capture[2] = {dev.values.CAPTX, dev.values.CAPTY};
        set_capture_pos(capture);
    }
    if (dev.values.TO_SNAP == 1) {
        if (snap_wto(buf, nullptr, &dev.image, dev.values.IPITCH, limit) == 0) dev_fail_current();
    } else if (dev.grab.mode == DEV_GRAB_SNAP_AND_WAIT) {
        if (snap_w4i(buf, nullptr, &dev.image, dev.values.IPITCH, ZQS_WAIT_FOR_IMAGE) == 0)
            dev_fail_current();
    } else {
        // Double-buffered: the first grab starts a capture into capt_index and waits for that
        // very capture, so it hands out an image that was actually taken; every grab then
        // waits for the capture started by the grab before and starts the next one into the
        // other capture image.
        if (!dev.grab.capt_running) {
            get_bufs(dev.image, dev.values.IPITCH);
            snap_nw4i(static_cast<unsigned int>(dev.grab.capt_index));
            dev.grab.capt_running = true;
        } else if (!dev.grab.capt_pending) {
            // The last capture timed out and was abandoned, or the next one could not be
            // started: start it now instead of waiting for nothing.
            snap_nw4i(static_cast<unsigned int>(dev.grab.capt_index));
        }
        if (w4img(static_cast<unsigned int>(dev.grab.capt_index), limit, *buf) < 0)
            dev_fail(DEV_ERR_DRIVER);
        if (*buf != -1) dev.grab.capt_index = dev.grab.capt_index == 0 ? 1 : 0;
    }
    if (*buf != -1) dev_apply_colour(*buf);
    dev_attach_buffer(handle, buf);
}

} // namespace

int DEV_Grab(long handle, long* buf) {
    kw_device__ = 1;
    return dev_guard("DEV_Grab", [&] { grab(handle, buf); });
}

int DEV_GrabAccumulate(long handle, long* buf, ...) {
    kw_device__ = 1;
    return DEV_Grab(handle, buf);
}

int DEV_GrabSubtract(long handle, long /*other*/, long* buf) {
    kw_device__ = 1;
    return DEV_Grab(handle, buf);
}

int DEV_GrabTimed(long handle, long* buf, ...) {
    kw_device__ = 1;
    return DEV_Grab(handle, buf);
}

int dev_AllocUsrBuf(long* buf, unsigned char* memory, int width, int height) {
    if (memory == nullptr) dev_fail(DEV_ERR_NO_MEMORY_GIVEN);
    if (width <= 0 || height <= 0) dev_fail(DEV_ERR_SIZE);
    free_buffer(*buf);
    const int pixel_type = get_info(ZQS_INFO_REVISION, 0) > ZQS_REVISION_BEFORE_BAYER &&
                                   get_info(ZQS_INFO_COLOUR, 0) == 1
                               ? IPL_PIXEL_BAYER8
                               : IPL_PIXEL_GREY8;
    IPL_BUFATTR attr = {-1, foreign_memory_flags, memory};
    dev_check(IPL_BufAlloc2D(buf, width, height, 2, pixel_type, &attr));
    return 1;
}

int dev_AllocChildBuf(long* parent, long* child, unsigned char* memory, int width, int height,
                      int pitch) {
    if (width <= 0 || height <= 0 || pitch <= 0 || pitch < width) dev_fail(DEV_ERR_SIZE);
    dev_AllocUsrBuf(parent, memory, pitch, height); // the parent spans whole lines
    dev_check(IPL_BufAllocChild2D(child, *parent, 0, 0, 0, 0, 0, width, height));
    return 1;
}

int dev_freeDevBufs() {
    free_buffer(dev.grab.parent_buf);
    for (int i = 0; i < capture_images(); ++i) {
        free_buffer(dev.grab.capt_imgs[i].child);
        free_buffer(dev.grab.capt_imgs[i].parent);
    }
    return 0;
}

int get_bufs(TImageSize image, int pitch) {
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(pitch) * image.height;
    for (int i = 0; i < capt_capacity; ++i) {
        TCaptImage& capt = dev.grab.capt_imgs[i];
        capt.x = 0;
        capt.y = i * image.height;
        capt.address = i == 0 ? get_buffer_ptr() : dev.grab.capt_imgs[i - 1].address + size;
        // A capture image wrapped before (a start that failed half-way) must not leak.
        free_buffer(capt.child);
        dev_AllocChildBuf(&capt.parent, &capt.child, capt.address, image.width, image.height,
                          pitch);
    }
    const int pos[2] = {dev.grab.capt_imgs[0].x, dev.grab.capt_imgs[0].y};
    set_capture_pos(pos);
    return 1;
}

int snap_wto(long* buf, unsigned char* /*destination*/, TImageSize* image, int pitch,
             timeval limit) {
    int wait = ZQS_WAIT_NO_TIMEOUT;
    if (limit_given(limit)) {
        const double ms = static_cast<double>(limit.tv_sec) * 1000 + limit.tv_usec / 1000.0;
        wait = ms < INT_MAX ? static_cast<int>(ms) : INT_MAX;
    }
    return snap(buf, image, pitch, wait);
}

int snap_w4i(long* buf, unsigned char* /*destination*/, TImageSize* image, int pitch, int wait) {
    return snap(buf, image, pitch, wait);
}

int snap_nw4i(unsigned int index) {
    check_capture_index(index);
    // Whatever was started before is replaced; until this start succeeds nothing is pending.
    dev.grab.capt_pending = false;
    const int pos[2] = {dev.grab.capt_imgs[index].x, dev.grab.capt_imgs[index].y};
    if (set_capture_pos(pos) < 0) dev_fail(DEV_ERR_DRIVER);
    if (snap_async(ZQS_WAIT_START_ONLY, 0) < 0) dev_fail(DEV_ERR_SNAP);
    dev.grab.capt_pending = true;
    return 1;
}

TCaptImage get_capt_img(unsigned int index) {
    check_capture_index(index);
    return dev.grab.capt_imgs[index];
}

int w4img(unsigned int index, timeval limit, long& buf) {
    check_capture_index(index);
    timeval wait_limit = limit;
    const int result = wait_for_image(limit_given(limit) ? &wait_limit : nullptr, 0);
    if (result >= 0) {
        dev.grab.capt_pending = false;
        snap_nw4i(other_index(index));
        buf = dev.grab.capt_imgs[index].child;
    } else if (result == ZQS_TIMEOUT) {
        abort_async_snap(static_cast<int>(other_index(index)));
        dev.grab.capt_pending = false;
    }
    return result;
}

void resetInitFlag() {
    dev.grab.bufs_ready = false;
}

int dev_reapply_window() {
    const int window[4] = {dev.image.left, dev.image.top, dev.image.width, dev.image.height};
    if (set_window_size(dev.values.QVGA, window) < 0) dev_fail(DEV_ERR_WINDOW);
    dev.values.IPITCH = get_buffer_pitch();
    if (dev.values.IPITCH < dev.image.width) dev_fail(DEV_ERR_WINDOW);
    resetInitFlag();
    return 1;
}

int dev_apply_colour(long buffer) {
    if (dev.grab.white_balance_on != 0) {
        dev_check(IPL_BufWhiteBalance(buffer));
        for (const colour_value& value : colour_values) {
            void* variable = colour_variable(value);
            dev_check(IPL_BufInquire(buffer, value.buffer_id, variable));
            // The list clamps to the setting's range; the state takes the stored value back
            // so that it never holds what the list refused.
            if (dev_set_val(dev_props_list, value.setting, variable) >= 0)
                dev_get_val(dev_props_list, value.setting, variable);
        }
        return 1;
    }
    int pixel_type = 0;
    int samples = 0;
    dev_check(IPL_BufInquire(buffer, IPL_BUF_PIXELTYPE, &pixel_type));
    dev_check(IPL_BufInquire(buffer, IPL_BUF_SAMPLES, &samples));
    if (pixel_type != IPL_PIXEL_BAYER8 && samples != 3) return 1; // grey: nothing to hand over
    for (const colour_value& value : colour_values)
        dev_check(IPL_BufControl(buffer, value.buffer_id, colour_variable(value)));
    return 1;
}

int dev_attach_buffer(long handle, long* buf) {
    int owner = 0;
    if (IPL_BufInquire(*buf, IPL_BUF_DEVICE, &owner) != 0 && owner >= HANDLE_BASE) return 1;
    if (BASE_IsBufferExistent(*buf) == 0) dev_fail(DEV_ERR_NOT_A_BUFFER);
    auto* record = static_cast<unsigned char*>(BASE_GetAtBuffer(*buf));
    if (record == nullptr) dev_fail(DEV_ERR_NOT_A_BUFFER);
    auto word = [record](int offset) { return reinterpret_cast<int32_t*>(record + offset); };
    if (*word(BASE_REC_MEMORY) == 0) dev_fail(DEV_ERR_BUFFER_MEMORY);
    *word(BASE_REC_DEVICE) = static_cast<int32_t>(handle);
    *word(BASE_REC_LINK) = 0;
    return 1;
}
