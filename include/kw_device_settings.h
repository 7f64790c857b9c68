/* The camera device's settings, one row each: KW_DEVICE_SETTINGS(X) is the one list of them.
 * The identifiers PELX_<key> (kw_device.h), the device's setting values, its settings list, the
 * capabilities that reach a setting and the settings reference (docs/settings.md, printed by
 * `kwhost settings --reference`) are all made from it.
 *
 * X(key, id, section, type, minimum, maximum, default_from, default, state, capability, reaches,
 *   does), one row per setting, in the order in which the device builds its settings list
 *   (section by section, each section's settings in creation order):
 *   key          the key of the settings file; the setting's identifier is PELX_<key>
 *   id           the value of PELX_<key>, also the setting's index in the settings list
 *   section      the section of the settings file
 *   type         i integer, x integer written in hexadecimal, d double, s text (at most 255
 *                characters)
 *   minimum      the lower end of the range (0 for texts, which have none)
 *   maximum      the upper end: a number, or an expression in W, the sensor's columns, and H,
 *                its rows (KW_LINE_SENSOR_ROWS on a sensor that reports one row); 0 for texts
 *   default_from STATE: the list starts from the value in use, which is `default` when the
 *                plug-in is loaded; ROW: the list always starts from `default`
 *   default      the default: a number, or for texts a string
 *   state        where the device keeps the value in use: VALUE, a variable named by the key;
 *                IMAGE_LEFT, IMAGE_TOP, IMAGE_WIDTH, IMAGE_HEIGHT, IMAGE_BPP, a field of the
 *                image record that the snaps take; LIST_ONLY, nowhere but the settings list
 *   capability   CAP(name, effect): capability DEV_CAP_<name> (kw_device_caps.h) reads and
 *                writes the setting, and a write, after storing the value, does: store (nothing
 *                more), window (the next grab applies the image window again), trigger, expose,
 *                flash or pitch (the value goes to the sensor at once); NO_CAP: no capability
 *   reaches      the sensor driver or imaging library call that takes the value (Markdown)
 *   does         what the setting does (Markdown) */
#ifndef KW_DEVICE_SETTINGS_H
#define KW_DEVICE_SETTINGS_H

/* A sensor that reports one row (a line-scan sensor) counts as this many rows (H). */
enum { KW_LINE_SENSOR_ROWS = 16382 };

/* clang-format off */
#define KW_DEVICE_SETTINGS(X)                                                                      \
    X(EXPOSE, 0, GLOBALS, i, 0, 1000000, STATE, 20000, VALUE,                                      \
      CAP(EXPOSE, expose), "`set_expose_gain`",                                                    \
      "Exposure time in microseconds.")                                                            \
    X(GAIN, 1, GLOBALS, i, 0, 255, STATE, 0, VALUE,                                                \
      CAP(GAIN, expose), "`set_expose_gain`",                                                      \
      "Sensor gain.")                                                                              \
    X(RATIO, 2, GLOBALS, i, 0, 255, STATE, 0, VALUE,                                               \
      NO_CAP, "`set_expose_gain`",                                                                 \
      "Gain ratio, handed over with exposure and gain.")                                           \
    X(OFFSET, 3, GLOBALS, i, -256, 255, STATE, 0, VALUE,                                           \
      NO_CAP, "`set_offset`",                                                                      \
      "Sensor offset, used while AUTO_OFFSET is 0.")                                               \
    X(DAC, 5, GLOBALS, i, 0, 24000, STATE, 10000, VALUE,                                           \
      NO_CAP, "`set_input_threshold`",                                                             \
      "Threshold of the sensor's inputs.")                                                         \
    X(TRIGMOD, 6, GLOBALS, i, 0, 10, STATE, 1, VALUE,                                              \
      CAP(TRIGGER_MODE, trigger), "`set_trigger`",                                                 \
      "Trigger mode of the image acquisition.")                                                    \
    X(VIDEOMOD, 7, GLOBALS, i, 0, 6, STATE, 0, VALUE,                                              \
      NO_CAP, "`enable_video_out`",                                                                \
      "Video output mode, where the camera has a video output.")                                   \
    X(FLASH, 9, GLOBALS, i, 0, 1, STATE, 0, VALUE,                                                 \
      CAP(FLASH, flash), "`set_flash`",                                                            \
      "Flash output on (1) or off (0).")                                                           \
    X(DATACLIP, 10, GLOBALS, i, 0, 1, STATE, 1, VALUE,                                             \
      NO_CAP, "`set_data_clip`",                                                                   \
      "Clipping of the sensor data on (1) or off (0).")                                            \
    X(LEDS, 11, GLOBALS, x, 0, 255, STATE, 0x0, VALUE,                                             \
      NO_CAP, "`set_leds`",                                                                        \
      "The camera's LEDs, one bit each.")                                                          \
    X(DIGIO, 12, GLOBALS, x, 0, 255, STATE, 0x0, VALUE,                                            \
      NO_CAP, "`write_io`",                                                                        \
      "The digital outputs, one bit each.")                                                        \
    X(QVGA, 8, GLOBALS, i, 0, 1, STATE, 0, VALUE,                                                  \
      CAP(QVGA, window), "`set_window_size`",                                                      \
      "1: half resolution; a full-sensor window becomes W / 2 by H / 2.")                          \
    X(HSPEED_READ_OUT, 13, GLOBALS, i, 0, 1, STATE, 1, VALUE,                                      \
      NO_CAP, "`set_sensor_clock`",                                                                \
      "High-speed read-out of the sensor on (1) or off (0).")                                      \
    X(AUTO_OFFSET, 4, GLOBALS, i, 0, 1, ROW, 0, VALUE,                                             \
      NO_CAP, "`set_offset`",                                                                      \
      "1: the driver chooses the offset (524288 is handed over instead of OFFSET).")               \
    X(OVERL_EXPOSE, 14, GLOBALS, i, 0, 1, ROW, 0, VALUE,                                           \
      NO_CAP, "`set_expose_mode`",                                                                 \
      "1: overlapping exposure (on sensors other than the line-scan type).")                       \
    X(FRAME_DELAY, 15, GLOBALS, i, 0, 1000000, ROW, 0, VALUE,                                      \
      NO_CAP, "`set_framedelay`",                                                                  \
      "Delay before each frame.")                                                                  \
    X(LINE_DELAY, 16, GLOBALS, i, 0, 1000000, ROW, 0, VALUE,                                       \
      NO_CAP, "`set_linedelay`",                                                                   \
      "Delay before each line.")                                                                   \
    X(LTRIGMODE, 31, LINESCAN, i, 0, 5, STATE, 0, VALUE,                                           \
      NO_CAP, "`set_linetrigger`",                                                                 \
      "Line trigger mode of a line-scan sensor.")                                                  \
    X(LTRIGDIVIDER, 32, LINESCAN, i, 1, 255, STATE, 1, VALUE,                                      \
      NO_CAP, "`set_linetrigger`",                                                                 \
      "Divider of the line trigger.")                                                              \
    X(SHADCORR, 28, LINESCAN, i, 0, 4, STATE, 1, VALUE,                                            \
      NO_CAP, "`set_line_scan_shading`",                                                           \
      "Shading correction mode of a line-scan sensor, with the reference images SC_WIMG and "      \
      "SC_BIMG.")                                                                                  \
    X(SC_WIMG, 29, LINESCAN, s, 0, 0, ROW, "sc_wimg.pgm", VALUE,                                   \
      NO_CAP, "none (read at the open)",                                                           \
      "PGM file of the white reference image for shading correction.")                             \
    X(SC_BIMG, 30, LINESCAN, s, 0, 0, ROW, "sc_bimg.pgm", VALUE,                                   \
      NO_CAP, "none (read at the open)",                                                           \
      "PGM file of the black reference image for shading correction.")                             \
    X(SKIP_PIXELS, 33, LINESCAN, i, 0, 1, ROW, 0, VALUE,                                           \
      NO_CAP, "`set_skip_pixels`",                                                                 \
      "Pixel skipping of the line-scan sensor type.")                                              \
    X(LTRIG_FAST_INPUT, 34, LINESCAN, i, 0, 1, ROW, 0, VALUE,                                      \
      NO_CAP, "`set_linetrigger_fast_input`",                                                      \
      "Fast line-trigger input of a line-scan sensor (drivers after revision 11013).")             \
    X(BINNING_MODE, 47, BINNING, i, 0, 1, ROW, 0, VALUE,                                           \
      NO_CAP, "`set_window_size`",                                                                 \
      "1: binning; the window is fitted to the binned sensor and handed over in mode 2.")          \
    X(BINNING_OPT, 48, BINNING, x, 0, 255, ROW, 0x0, VALUE,                                        \
      NO_CAP, "`set_binning`",                                                                     \
      "Binning options, handed over with the binning factors.")                                    \
    X(COL_BINNING, 49, BINNING, i, 0, 99, ROW, 1, VALUE,                                           \
      NO_CAP, "`set_binning`",                                                                     \
      "Column binning; in binning mode the width is at most W / (COL_BINNING + 1).")               \
    X(LINE_BINNING, 50, BINNING, i, 0, 99, ROW, 1, VALUE,                                          \
      NO_CAP, "`set_binning`",                                                                     \
      "Line binning; in binning mode the height is at most H / (LINE_BINNING + 1).")               \
    X(ILEFT, 17, IMAGE, i, 0, W - 1, STATE, 0, IMAGE_LEFT,                                         \
      CAP(LEFT, window), "`set_window_size`",                                                      \
      "Left edge of the image window.")                                                            \
    X(ITOP, 18, IMAGE, i, 0, H - 1, STATE, 0, IMAGE_TOP,                                           \
      CAP(TOP, window), "`set_window_size`",                                                       \
      "Top edge of the image window.")                                                             \
    X(IWIDTH, 19, IMAGE, i, 64, W, STATE, 640, IMAGE_WIDTH,                                        \
      CAP(WIDTH, window), "`set_window_size`, `set_usr_buffer_pitch`",                             \
      "Width of the image window; fitted to the sensor, a multiple of 4 and at least 64.")         \
    X(IHEIGHT, 20, IMAGE, i, 1, H, STATE, 480, IMAGE_HEIGHT,                                       \
      CAP(HEIGHT, window), "`set_window_size`",                                                    \
      "Height of the image window; fitted to the sensor.")                                         \
    X(IPITCH, 21, IMAGE, i, 64, W, STATE, 4096, VALUE,                                             \
      CAP(PITCH, pitch), "`get_buffer_pitch`",                                                     \
      "Bytes per image line; replaced by the pitch that the driver reports when the settings "     \
      "are applied.")                                                                              \
    X(BPP, 22, IMAGE, i, 0, 8, STATE, 8, IMAGE_BPP,                                                \
      CAP(BITS_PER_SAMPLE, window), "the snap calls (image record)",                               \
      "Bits per pixel of the grabbed image.")                                                      \
    X(BYPP, 23, IMAGE, i, 1, 3, STATE, 1, VALUE,                                                   \
      CAP(SAMPLES_PER_PIXEL, store), "none",                                                       \
      "Bytes per pixel, kept for the host.")                                                       \
    X(DISPX, 24, CAPTURE, i, 0, W, STATE, 0, VALUE,                                                \
      NO_CAP, "`set_display_pos`",                                                                 \
      "Horizontal display position.")                                                              \
    X(DISPY, 25, CAPTURE, i, 0, 4 * H, STATE, 0, VALUE,                                            \
      NO_CAP, "`set_display_pos`",                                                                 \
      "Vertical display position.")                                                                \
    X(CAPTX, 26, CAPTURE, i, 0, W, STATE, 0, VALUE,                                                \
      NO_CAP, "`set_capture_pos`",                                                                 \
      "Horizontal capture position in the driver's image memory.")                                 \
    X(CAPTY, 27, CAPTURE, i, 0, 4 * H, STATE, 0, VALUE,                                            \
      NO_CAP, "`set_capture_pos`",                                                                 \
      "Vertical capture position in the driver's image memory.")                                   \
    X(TO_SNAP, 35, CAPTURE, i, 0, 1, STATE, 0, VALUE,                                              \
      NO_CAP, "`snap_wto`",                                                                        \
      "1: every grab is one snap with a time-out of TOV_SEC seconds and TOV_USEC microseconds "    \
      "(in whole milliseconds), which applies only when both are above 0 (the defaults 3 and 0 "   \
      "give none); otherwise the grab mode decides, and the open sets TOV_SEC and TOV_USEC to 0.") \
    X(TOV_SEC, 36, CAPTURE, i, 0, 6000, ROW, 3, VALUE,                                             \
      NO_CAP, "`snap_wto`, `w4img`",                                                               \
      "Grab time-out, seconds; a time-out applies only while TOV_SEC and TOV_USEC are both "       \
      "above 0.")                                                                                  \
    X(TOV_USEC, 37, CAPTURE, i, 0, 1000000, ROW, 0, VALUE,                                         \
      NO_CAP, "`snap_wto`, `w4img`",                                                               \
      "Grab time-out, microseconds; a time-out applies only while TOV_SEC and TOV_USEC are both "  \
      "above 0.")                                                                                  \
    X(PARITY, 38, BAYER_MOSAIC, i, 0, 3, STATE, 3, VALUE,                                          \
      CAP(PARITY, store), "`IPL_BufControl` 207",                                                  \
      "Bayer parity of a colour image.")                                                           \
    X(RED_GAIN, 39, BAYER_MOSAIC, d, 0.0, 255.0, STATE, 1.0, VALUE,                                \
      CAP(RED_GAIN, store), "`IPL_BufControl` 200",                                                \
      "Red gain of a colour image; white balance writes the value it found.")                      \
    X(RED_OFFSET, 40, BAYER_MOSAIC, d, -256.0, 255.0, STATE, 0.0, VALUE,                           \
      CAP(RED_OFFSET, store), "`IPL_BufControl` 201",                                              \
      "Red offset of a colour image.")                                                             \
    X(GREEN_GAIN, 41, BAYER_MOSAIC, d, 0.0, 255.0, STATE, 1.0, VALUE,                              \
      CAP(GREEN_GAIN, store), "`IPL_BufControl` 202",                                              \
      "Green gain of a colour image.")                                                             \
    X(GREEN_OFFSET, 42, BAYER_MOSAIC, d, -256.0, 255.0, STATE, 0.0, VALUE,                         \
      CAP(GREEN_OFFSET, store), "`IPL_BufControl` 203",                                            \
      "Green offset of a colour image.")                                                           \
    X(BULE_GAIN, 43, BAYER_MOSAIC, d, 0.0, 255.0, STATE, 1.0, VALUE,                               \
      CAP(BLUE_GAIN, store), "`IPL_BufControl` 204",                                               \
      "Blue gain of a colour image (the key is spelt so).")                                        \
    X(BULE_OFFSET, 44, BAYER_MOSAIC, d, -256.0, 255.0, STATE, 0.0, VALUE,                          \
      CAP(BLUE_OFFSET, store), "`IPL_BufControl` 205",                                             \
      "Blue offset of a colour image (the key is spelt so).")                                      \
    X(DIG_GAIN, 45, BAYER_MOSAIC, d, 0.0, 20.0, STATE, 1.0, VALUE,                                 \
      CAP(DIG_GAIN, store), "`IPL_BufControl` 206",                                                \
      "Digital gain of a colour image.")                                                           \
    X(DISP_GGAIN, 46, BAYER_MOSAIC, d, 0.0, 1.0, ROW, 1.0, LIST_ONLY,                              \
      CAP(DISP_GGAIN, store), "none",                                                              \
      "Display green gain, kept in the settings only (capability 208).")                           \
    X(RLE_ENABLE, 51, RLE, i, 0, 1, STATE, 0, VALUE,                                               \
      NO_CAP, "`rle_init`",                                                                        \
      "Run-length encoding on (1); the \"rle_enable\" line of /etc/modules.conf overrides it.")

/* The order in which an open takes the values from the settings list into the device state:
 * X(key) for every setting that the state keeps (all but the LIST_ONLY ones). */
#define KW_DEVICE_SETTINGS_COPY_ORDER(X)                                                           \
    X(EXPOSE) X(GAIN) X(OFFSET) X(AUTO_OFFSET) X(RATIO) X(DAC) X(TRIGMOD) X(VIDEOMOD) X(FLASH)     \
    X(DATACLIP) X(LEDS) X(DIGIO) X(QVGA) X(HSPEED_READ_OUT) X(OVERL_EXPOSE) X(FRAME_DELAY)         \
    X(LINE_DELAY) X(SHADCORR) X(SC_WIMG) X(SC_BIMG) X(LTRIGMODE) X(LTRIGDIVIDER) X(SKIP_PIXELS)    \
    X(LTRIG_FAST_INPUT) X(BINNING_MODE) X(BINNING_OPT) X(COL_BINNING) X(LINE_BINNING) X(ILEFT)     \
    X(ITOP) X(IWIDTH) X(IHEIGHT) X(IPITCH) X(BPP) X(BYPP) X(DISPX) X(DISPY) X(CAPTX) X(CAPTY)      \
    X(TO_SNAP) X(TOV_SEC) X(TOV_USEC) X(PARITY) X(RED_GAIN) X(RED_OFFSET) X(GREEN_GAIN)            \
    X(GREEN_OFFSET) X(BULE_GAIN) X(BULE_OFFSET) X(DIG_GAIN) X(RLE_ENABLE)

/* The colour values that a grab hands to a colour image and takes back from white balance, in
 * the order in which they go: X(key, property), property the buffer property of
 * IPL_BufControl and IPL_BufInquire (kw_ipl.h) that carries the value. */
#define KW_DEVICE_SETTINGS_COLOUR(X)                                                               \
    X(RED_GAIN, IPL_BUF_RED_GAIN) X(RED_OFFSET, IPL_BUF_RED_OFFSET)                                \
    X(GREEN_GAIN, IPL_BUF_GREEN_GAIN) X(GREEN_OFFSET, IPL_BUF_GREEN_OFFSET)                        \
    X(BULE_GAIN, IPL_BUF_BLUE_GAIN) X(BULE_OFFSET, IPL_BUF_BLUE_OFFSET)                            \
    X(DIG_GAIN, IPL_BUF_DIG_GAIN) X(PARITY, IPL_BUF_PARITY)

/* clang-format on */

#endif
