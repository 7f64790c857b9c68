// Applying the device's setting values to the sensor driver: the fixed order of driver calls,
// fitting the image window to the sensor, the full-frame flag and run-length encoding start-up.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "dev_state.h"
#include "zqsensor.h"

// The system's modules configuration, whose "rle_enable" line decides on run-length encoding.
#ifndef KW_MODULES_CONF
#define KW_MODULES_CONF "/etc/modules.conf"
#endif

namespace {

int sensor_width() {
    return get_info(ZQS_INFO_WIDTH, 0);
}
int sensor_height() {
    return get_info(ZQS_INFO_HEIGHT, 0);
}

// A sensor of one row is a line-scan sensor, one of more rows an area sensor.
bool area_sensor() {
    return sensor_height() > 1;
}
// By height, unlike the checks of the sensor type (32); a sensor may answer the two differently.
bool line_scan_by_height() {
    return sensor_height() == 1;
}

// The driver takes and reports the window as four ints: left, top, width, height.
struct window_record {
    int value[4];
};

window_record image_window() {
    return {{dev.image.left, dev.image.top, dev.image.width, dev.image.height}};
}

int hand_window(int mode) {
    window_record window = image_window();
    return set_window_size(mode, window.value);
}

void fit_image_window(int flags) {
    int left = dev.image.left, top = dev.image.top;
    int width = dev.image.width, height = dev.image.height;
    dev_fit_window(&left, &top, &width, &height, flags);
    dev.image.left = left;
    dev.image.top = top;
    dev.image.width = width;
    dev.image.height = height;
}

// The "rle_enable" line of the modules configuration decides whether RLE is wanted: the
// character one place behind the key (after its separator) read as a decimal digit.
void read_modules_conf() {
    std::FILE* file = std::fopen(KW_MODULES_CONF, "r");
    if (file == nullptr) return;
    static const char key[] = "rle_enable";
    const std::size_t key_length = sizeof key - 1;
    char line[256];
    for (;;) {
        std::memset(line, 0, sizeof line);
        if (std::fgets(line, sizeof line, file) == nullptr) break;
        const char* found = std::strstr(line, key);
        if (found == nullptr) continue;
        // The key may end the piece that was read; nothing stands behind it then.
        const char* value = found + key_length;
        int digit = 0;
        if (value[0] != '\0' && std::isdigit(static_cast<unsigned char>(value[1])))
            digit = value[1] - '0';
        dev.values.RLE_ENABLE = digit != 0 ? 1 : 0;
        if (dev_props_list >= 0)
            dev_set_val(dev_props_list, PELX_RLE_ENABLE, &dev.values.RLE_ENABLE);
        break;
    }
    std::fclose(file);
}

} // namespace

int dev_apply_settings() {
    initRLE();

    if (hand_window(dev.values.QVGA) < 0) dev_fail(DEV_ERR_WINDOW);
    set_usr_buffer_pitch(dev.image.width);
    dev.values.IPITCH = get_buffer_pitch();
    if (dev.values.IPITCH < dev.image.width) dev_fail(DEV_ERR_WINDOW);

    dev_update_full_frame();
    dev_apply_expose_gain();
    set_input_threshold(dev.values.DAC);

    const int type = GetSensorType();
    if (type == ZQS_TYPE_BASIC) return 1;

    set_flash(dev.values.FLASH);
    set_data_clip(dev.values.DATACLIP);
    set_sensor_clock(dev.values.HSPEED_READ_OUT);
    const int display[2] = {dev.values.DISPX, dev.values.DISPY};
    set_display_pos(display);
    const int capture[2] = {dev.values.CAPTX, dev.values.CAPTY};
    set_capture_pos(capture);
    set_leds(dev.values.LEDS);
    write_io(dev.values.DIGIO);

    if (area_sensor()) dev_set_binning();

    set_offset(dev.values.AUTO_OFFSET != 0 ? ZQS_OFFSET_AUTO : dev.values.OFFSET);
    if (video_out_available() >= 0) enable_video_out(dev.values.VIDEOMOD);
    set_linedelay(dev.values.LINE_DELAY, 1);
    set_framedelay(dev.values.FRAME_DELAY, 1);

    if (type == ZQS_TYPE_LINESCAN)
        set_skip_pixels(dev.values.SKIP_PIXELS, 1);
    else
        set_expose_mode(dev.values.OVERL_EXPOSE != 0 ? 1 : 0, 0);

    if (set_trigger(dev.values.TRIGMOD, 1) < 0) dev_fail(DEV_ERR_DRIVER);

    if (line_scan_by_height()) {
        // Older line-scan sensors have no fast line-trigger input.
        if (get_info(ZQS_INFO_REVISION, 0) > ZQS_REVISION_BEFORE_FAST_INPUT &&
            set_linetrigger_fast_input(dev.values.LTRIG_FAST_INPUT) < 0)
            dev_fail(DEV_ERR_DRIVER);
        if (set_linetrigger(dev.values.LTRIGMODE, dev.values.LTRIGDIVIDER, 1) < 0)
            dev_fail(DEV_ERR_DRIVER);
    }
    return 1;
}

int dev_apply_expose_gain() {
    if (set_expose_gain(dev.values.EXPOSE, dev.values.GAIN, dev.values.RATIO) < 0)
        dev_fail(DEV_ERR_DRIVER);
    return 1;
}

void dev_fit_window(int* left, int* top, int* width, int* height, int flags) {
    const int W = sensor_width();
    const int H = sensor_height();
    if (flags & DEV_FULL_FRAME) {
        *left = 0;
        *top = 0;
        *width = dev.values.QVGA != 0 ? W / 2 : W;
        *height = dev.values.QVGA != 0 ? H / 2 : H;
    } else if (dev.values.BINNING_MODE != 0) {
        // Binned, the window is counted in binned pixels; 64-bit products cannot wrap.
        const int columns = dev.values.COL_BINNING + 1;
        const int lines = dev.values.LINE_BINNING + 1;
        if (static_cast<int64_t>(*width) * columns > W) *width = W / columns;
        if (static_cast<int64_t>(*height) * lines > H) *height = H / lines;
    } else {
        if (*width > W) *width = W;
        if (*height > H) *height = H;
        if (static_cast<int64_t>(*left) + *width > W) *left = W - *width;
        if (static_cast<int64_t>(*top) + *height > H) *top = H - *height;
    }
    // The driver wants whole groups of four columns and at least 64 of them when it rounds.
    if (*width % 4 != 0) {
        *width -= *width % 4;
        if (*width < 64) *width = 64;
    }
}

int dev_set_window() {
    fit_image_window(dev.window.flags);
    return hand_window(dev.values.QVGA);
}

int dev_set_window_binned() {
    if (dev.values.BINNING_MODE == 0) return dev_set_window();
    fit_image_window(0);
    return hand_window(ZQS_WIN_BINNING);
}

int dev_set_binning() {
    const int result =
        set_binning(dev.values.COL_BINNING, dev.values.LINE_BINNING, dev.values.BINNING_OPT, 1);
    if (result < 0) return result;
    return dev_set_window_binned();
}

void dev_update_full_frame() {
    bool full = dev.values.QVGA != 0 || dev.values.BINNING_MODE != 0;
    if (!full) {
        window_record window = {{-1, -1, -1, -1}};
        get_window_size(0, window.value);
        // A line-scan sensor's frame is as high as the lines asked for.
        const int frame_height = area_sensor() ? sensor_height() : dev.image.height;
        full = window.value[0] == 0 && window.value[1] == 0 && window.value[2] == sensor_width() &&
               window.value[3] == frame_height;
    }
    if (full)
        dev.window.flags |= DEV_FULL_FRAME;
    else
        dev.window.flags &= ~DEV_FULL_FRAME;
}

int initRLE() {
    if (!dev.rle_initialised) read_modules_conf();
    if (dev.values.RLE_ENABLE != 1) return 1;
    if (!dev.rle_initialised) {
        const int result = rle_init();
        if (result < 0)
            syslog(LOG_INFO, "WARNING kw_device: %s (%s: %d) - No RLE init (%d)!!\n", "initRLE",
                   "../kw_device", 538, result);
        dev.rle_initialised = true;
    }
    return 1;
}
