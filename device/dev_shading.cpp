// Shading correction of a line-scan sensor: reference images from files at open or from host
// buffers per grab, handed to the driver.
#include <algorithm>
#include <cstdlib>

#include "dev_state.h"
#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

// Shading follows the sensor type (32), not the sensor height that applying the settings asks.
bool line_scan_by_type() {
    return GetSensorType() == ZQS_TYPE_LINESCAN;
}

// Pixels and size of a host buffer, borrowed through the imaging library.
struct borrowed {
    long buf;
    int pitch = 0, width = 0, height = 0;
    bool held = false; // IPL_GetPtr succeeded: the access must be released
};

void borrow(borrowed& ref, unsigned char*& pixels) {
    pixels = nullptr;
    unsigned char* address = nullptr;
    dev_check(IPL_GetPtr(ref.buf, 0, 0, 0, 0, &ref.pitch, &address));
    ref.held = true;
    pixels = address;
    dev_check(IPL_BufInquire(ref.buf, IPL_BUF_WIDTH, &ref.width));
    dev_check(IPL_BufInquire(ref.buf, IPL_BUF_HEIGHT, &ref.height));
}

// Only a pointer that was borrowed is cleared: an image loaded at open that the grab never got
// as far as replacing stays the device's, to be freed at close.
void release(borrowed& ref, unsigned char*& pixels) {
    if (!ref.held) return;
    IPL_ReleasePtr(ref.buf, 0, 0, 0, 0);
    ref.held = false;
    pixels = nullptr;
}

} // namespace

int dev_load_shading_images() {
    if (!line_scan_by_type()) return 0;
    // Sizes of an earlier session must never describe the images loaded now.
    dev.shading.pitch = dev.shading.width = dev.shading.height = 0;
    int white_width = 0, white_height = 0, white_bits = 0;
    int black_width = 0, black_height = 0, black_bits = 0;
    const int white_bytes = dev_load_img(dev.values.SC_WIMG, &dev.shading.white, &white_width,
                                         &white_height, &white_bits);
    if (white_bytes < 0 && white_bytes != -9) return white_bytes;
    const int black_bytes = dev_load_img(dev.values.SC_BIMG, &dev.shading.black, &black_width,
                                         &black_height, &black_bits);
    if (black_bytes < 0 && black_bytes != -9) return black_bytes;
    dev.shading.pitch = dev.shading.width = std::min(white_width, black_width);
    dev.shading.height = std::min(white_height, black_height);
    // The driver reads pitch x height bytes of each reference: an image with fewer (fewer than
    // 8 bits per pixel) would be read past its end, so neither is kept.
    const long long needed = static_cast<long long>(dev.shading.pitch) * dev.shading.height;
    if (needed > 0 && (white_bytes < needed || black_bytes < needed)) {
        std::free(dev.shading.white);
        dev.shading.white = nullptr;
        std::free(dev.shading.black);
        dev.shading.black = nullptr;
        dev.shading.pitch = dev.shading.width = dev.shading.height = 0;
        return -1;
    }
    return 0;
}

int dev_set_line_scan_shading() {
    if (!line_scan_by_type()) return 1;
    if (dev.shading.white == nullptr || dev.shading.black == nullptr || dev.shading.pitch < 1)
        return -1;
    return set_line_scan_shading(dev.values.SHADCORR, dev.shading.white, dev.shading.black,
                                 dev.shading.black_buf, dev.shading.pitch, dev.shading.width,
                                 dev.shading.height);
}

int DEV_GrabShadingCorrection(long handle, long white_buf, long black_buf, long* buf, int mode) {
    kw_device__ = 1;
    dev_check_handle(handle);
    if (white_buf == -1 || black_buf == -1) dev_fail(DEV_ERR_NOT_A_BUFFER);
    dev.values.SHADCORR = mode;

    const bool black_from_buffer = mode == 1 || mode == 3;
    borrowed white{white_buf};
    borrowed black{black_buf};
    int result = 0;
    bool grab_failed = false;
    bool failed = false;
    int code = 0;
    try {
        std::free(dev.shading.white);
        borrow(white, dev.shading.white);
        if (black_from_buffer) {
            std::free(dev.shading.black);
            dev.shading.black_buf = -1;
            borrow(black, dev.shading.black);
            dev.shading.pitch = std::min(white.pitch, black.pitch);
            dev.shading.width = std::min(white.width, black.width);
            dev.shading.height = std::min(white.height, black.height);
        } else {
            // The black buffer's value goes to the driver; the black image in hand (loaded at
            // open) stays, so the sizes may only shrink to what the white buffer also covers.
            dev.shading.black_buf = black_buf;
            dev.shading.pitch = std::min(white.pitch, dev.shading.pitch);
            dev.shading.width = std::min(white.width, dev.shading.width);
            dev.shading.height = std::min(white.height, dev.shading.height);
        }
        if (dev_set_line_scan_shading() >= 0) {
            result = DEV_Grab(handle, buf);
            grab_failed = result == 0;
            if (grab_failed) code = IPL_GetErrorCode2();
        }
    } catch (int thrown) {
        failed = true;
        code = thrown;
    }
    // Borrowed pixels belong to the host: release them and never keep the pointers.
    if (black_from_buffer) release(black, dev.shading.black);
    release(white, dev.shading.white);
    if (failed || grab_failed) dev_fail(code); // the release must not hide the grab's code
    return result;
}
