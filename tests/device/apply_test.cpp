// Applying the settings to the sensor: the driver's journal in every sensor kind, window
// fitting, the full-frame flag, run-length encoding and the driver failures that stop an open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <syslog.h>
#include <vector>

#include "device_fixture.h"
#include "kw_ipl.h"
#include "seams.h"
#include "zqsensor.h"

namespace {

// Runs DEV_Open against the simulated sensor and reads the result back from two places: the
// simulator's journal of driver calls and the process-wide `dev` state. A test first edits
// `config` or plants a driver failure, then opens, then compares; the window tests skip the open
// and call the fitting and flag functions directly. Table tests rebuild the whole fixture between
// rows, because journal, log and device state would otherwise carry over. This reference is bound
// once and stays current, since the log is cleared in place and not replaced.
const std::vector<kw_test::log_line>& log_lines = kw_test::syslog_lines();

// Makes sure that a device left open by a test is closed before its folder goes, and adds two ways
// to open: `open_with` for opens that must succeed and `open_failure` for those that must throw.
class ApplyTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        kw_test::clear_syslog();
    }

    // Tests that loop over rows call this and SetUp themselves, so it must cope with a fixture
    // that was set up but not opened. A settings list number of 0 or more is the sign that there
    // is something to close; reset_device_state leaves -1. The close comes first because the base
    // class then deletes the working folder. HANDLE_BASE is the handle that an open hands out
    // here, as the failure test checks.
    void TearDown() override {
        if (dev_props_list >= 0) DEV_Close(HANDLE_BASE);
        DeviceTest::TearDown();
    }

    // Opens with `settings` as the settings file camera.ddc (none when empty).
    long open_with(const std::string& settings) {
        // The file goes to an absolute path, while open_device names plain "camera.ddc"; both meet
        // because SetUp made the temporary folder the working folder. With empty settings no file
        // exists and the open runs on the device's defaults.
        if (!settings.empty()) write_text_file(path("camera.ddc"), "## test\n\n" + settings);
        return open_device();
    }

    // The code that DEV_Open throws, 0 when it throws nothing.
    int open_failure(long& handle) {
        zqs_sim_configure(&config);
        handle = -1;
        try {
            DEV_Open(&handle, "camera.ddc");
        } catch (int code) {
            return code;
        }
        return 0;
    }

    static int count(const std::vector<std::string>& calls, const std::string& call) {
        int n = 0;
        // The comparison covers the whole text, arguments included: "set_binning(1,1,0,1)" does
        // not count a call with other factors. Each match adds 1, as a bool converts to int.
        for (const std::string& entry : calls) n += entry == call;
        return n;
    }
};

using calls = std::vector<std::string>;

// Nearly every setting gets a value of its own, so that a swapped argument shows in the journal.
// Hexadecimal settings arrive as decimal there: LEDS=0x0c is set_leds(12) and DIGIO=0xc8 is
// write_io(200). The list is compared whole, so an extra, missing or reordered call fails too;
// pure queries are filtered out beforehand. The window is set twice, the second time right after
// the binning.
TEST_F(ApplyTest, AreaSensorGetsEverySettingInOrder) {
    open_with("[GLOBALS]\nEXPOSE=1234\nGAIN=5\nRATIO=6\nOFFSET=-7\nDAC=800\nTRIGMOD=3\n"
              "VIDEOMOD=2\nFLASH=1\nDATACLIP=0\nLEDS=0x0c\nDIGIO=0xc8\nHSPEED_READ_OUT=0\n"
              "OVERL_EXPOSE=1\nFRAME_DELAY=14\nLINE_DELAY=13\n"
              "[BINNING]\nBINNING_OPT=0x4\nCOL_BINNING=2\nLINE_BINNING=3\n"
              "[CAPTURE]\nDISPX=8\nDISPY=9\nCAPTX=10\nCAPTY=11\n");
    EXPECT_EQ(driver_settings_journal(), (calls{"init_zqsensor()",
                                                "set_window_size(0,[0,0,640,480])",
                                                "set_usr_buffer_pitch(640)",
                                                "set_expose_gain(1234,5,6)",
                                                "set_input_threshold(800)",
                                                "set_flash(1)",
                                                "set_data_clip(0)",
                                                "set_sensor_clock(0)",
                                                "set_display_pos([8,9])",
                                                "set_capture_pos([10,11])",
                                                "set_leds(12)",
                                                "write_io(200)",
                                                "set_binning(2,3,4,1)",
                                                "set_window_size(0,[0,0,640,480])",
                                                "set_offset(-7)",
                                                "enable_video_out(2)",
                                                "set_linedelay(13,1)",
                                                "set_framedelay(14,1)",
                                                "set_expose_mode(1,0)",
                                                "set_trigger(3,1)"}));
    EXPECT_EQ(dev.values.IPITCH, 640); // the driver's pitch replaces the setting's 4096
    EXPECT_TRUE(dev.window.flags & DEV_FULL_FRAME);
}

// For this sensor type the sequence ends after the input threshold: no flash, LED, offset, video
// or trigger call may follow. With no settings file, the values 20000 and 10000 are the device's
// defaults.
TEST_F(ApplyTest, SensorTypeOneGetsWindowPitchExposureAndThreshold) {
    config.sensor_type = ZQS_TYPE_BASIC;
    open_with("");
    EXPECT_EQ(
        driver_settings_journal(),
        (calls{"init_zqsensor()", "set_window_size(0,[0,0,640,480])", "set_usr_buffer_pitch(640)",
               "set_expose_gain(20000,0,0)", "set_input_threshold(10000)"}));
}

// The two revisions lie on either side of the limit, with the same settings, so the sensor's
// revision alone decides whether LTRIG_FAST_INPUT=1 reaches the driver.
TEST_F(ApplyTest, LineScanSensorGetsLineTriggerAndFastInputFromRevision11014) {
    for (int revision : {11013, 11014}) {
        SCOPED_TRACE(revision);
        // Ends the fixture that gtest or the previous pass set up and starts a fresh one; gtest
        // itself tears down the last. The changes to `config` must come after SetUp, which puts
        // the default configuration back.
        TearDown();
        SetUp();
        config.width = 1024;
        // The sensor itself is one line high; the window's 200 lines come from IHEIGHT.
        config.height = 1;
        config.sensor_type = ZQS_TYPE_LINESCAN;
        config.revision = revision;
        open_with("[LINESCAN]\nLTRIGMODE=2\nLTRIGDIVIDER=3\nSKIP_PIXELS=1\nLTRIG_FAST_INPUT=1\n"
                  "[IMAGE]\nIWIDTH=1024\nIHEIGHT=200\n");
        calls expected = {"init_zqsensor()",
                          "set_window_size(0,[0,0,1024,200])",
                          "set_usr_buffer_pitch(1024)",
                          "set_expose_gain(20000,0,0)",
                          "set_input_threshold(10000)",
                          "set_flash(0)",
                          "set_data_clip(1)",
                          "set_sensor_clock(1)",
                          "set_display_pos([0,0])",
                          "set_capture_pos([0,0])",
                          "set_leds(0)",
                          "write_io(0)",
                          "set_offset(0)",
                          "enable_video_out(0)",
                          "set_linedelay(0,1)",
                          "set_framedelay(0,1)",
                          "set_skip_pixels(1,1)",
                          "set_trigger(1,1)"};
        // The place matters as well as the presence: the fast input call is expected after
        // set_trigger and before set_linetrigger. Revision 11013 must go straight from one to the
        // other.
        if (revision > 11013) expected.push_back("set_linetrigger_fast_input(1)");
        expected.push_back("set_linetrigger(2,3,1)");
        EXPECT_EQ(driver_settings_journal(), expected);
        // The frame of a line-scan sensor is as high as the lines asked for.
        EXPECT_TRUE(dev.window.flags & DEV_FULL_FRAME);
    }
}

// Half of 1280 x 1024 is 640 x 512. The test looks at both sides: the window that the driver last
// received, with its QVGA mode, and the image rectangle that the device keeps for itself.
TEST_F(ApplyTest, QvgaOnAnAreaSensorHalvesTheFullFrame) {
    config.width = 1280;
    config.height = 1024;
    open_with("[GLOBALS]\nQVGA=1\n");
    int window[4];
    EXPECT_EQ(zqs_sim_last_window(window), ZQS_WIN_QVGA);
    EXPECT_EQ(std::vector<int>(window, window + 4), (std::vector<int>{0, 0, 640, 512}));
    EXPECT_EQ(std::vector<int>({dev.image.left, dev.image.top, dev.image.width, dev.image.height}),
              (std::vector<int>{0, 0, 640, 512}));
}

// A binning setting of 1 means two pixels taken together, so 640 x 480 becomes 640 / 2 = 320 by
// 480 / 2 = 240. The binned window must follow directly on set_binning, which is why the next
// journal entry is checked and not just any later one.
TEST_F(ApplyTest, BinningHandsTheBinnedWindow) {
    open_with("[BINNING]\nBINNING_MODE=1\nCOL_BINNING=1\nLINE_BINNING=1\n");
    const calls journal = driver_settings_journal();
    ASSERT_EQ(count(journal, "set_binning(1,1,0,1)"), 1);
    auto binning = std::find(journal.begin(), journal.end(), "set_binning(1,1,0,1)");
    ASSERT_NE(binning + 1, journal.end());
    EXPECT_EQ(*(binning + 1), "set_window_size(2,[0,0,320,240])");
    EXPECT_TRUE(dev.window.flags & DEV_FULL_FRAME);
}

// When the driver refuses the binning, the next settings call is the offset: no binned window is
// sent, and the one set earlier stays. open_device still expects DEV_Open to return 1.
TEST_F(ApplyTest, RefusedBinningKeepsTheWindowAndTheOpenGoesOn) {
    zqs_sim_fail("set_binning", -1, -1);
    open_with("[BINNING]\nBINNING_MODE=1\n");
    const calls journal = driver_settings_journal();
    auto binning = std::find(journal.begin(), journal.end(), "set_binning(1,1,0,1)");
    ASSERT_NE(binning, journal.end());
    ASSERT_NE(binning + 1, journal.end());
    EXPECT_EQ(*(binning + 1), "set_offset(0)");
}

// OFFSET=-7 is given as well, to show that the automatic offset takes precedence over the number.
TEST_F(ApplyTest, AutoOffsetSelectsTheDriversAutomaticOffset) {
    open_with("[GLOBALS]\nOFFSET=-7\nAUTO_OFFSET=1\n");
    EXPECT_STREQ(zqs_sim_last_call("set_offset"), "set_offset(524288)");
}

// The line delay is the step that follows the video mode in the normal order, so finding it shows
// that the open went past the missing output instead of stopping there.
TEST_F(ApplyTest, NoVideoOutputNoVideoMode) {
    zqs_sim_fail("video_out_available", -1, -1);
    open_with("");
    EXPECT_EQ(zqs_sim_last_call("enable_video_out"), nullptr);
    EXPECT_STREQ(zqs_sim_last_call("set_linedelay"), "set_linedelay(0,1)");
}

TEST_F(ApplyTest, DriverFailuresStopTheOpenAtTheirStep) {
    struct row {
        const char* what;
        const char* fail; // driver call made to fail, or null
        // In the row with 512 no driver call fails: the driver accepts the request for 640 but
        // keeps a pitch of 512, too small for a row 640 pixels wide, and the device has to notice
        // that itself.
        int fixed_pitch;
        bool line_scan;
        int code;
        const char* last; // last call that reached the driver
    };
    const row rows[] = {
        {"window refused", "set_window_size", 0, false, DEV_ERR_WINDOW,
         "set_window_size(0,[0,0,640,480])"},
        {"pitch below width", nullptr, 512, false, DEV_ERR_WINDOW, "set_usr_buffer_pitch(640)"},
        {"exposure refused", "set_expose_gain", 0, false, DEV_ERR_DRIVER,
         "set_expose_gain(20000,0,0)"},
        {"trigger refused", "set_trigger", 0, false, DEV_ERR_DRIVER, "set_trigger(1,1)"},
        {"fast input refused", "set_linetrigger_fast_input", 0, true, DEV_ERR_DRIVER,
         "set_linetrigger_fast_input(0)"},
        {"line trigger refused", "set_linetrigger", 0, true, DEV_ERR_DRIVER,
         "set_linetrigger(0,1,1)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        config.fixed_pitch = r.fixed_pitch;
        if (r.line_scan) {
            config.width = 1024;
            config.height = 1;
            config.sensor_type = ZQS_TYPE_LINESCAN;
            // At this revision the fast input call is made at all; with 11013 the row that refuses
            // it would have nothing to refuse.
            config.revision = 11014;
        }
        // The driver's own result of -3 must not come through: the rows expect the device's
        // DEV_ERR codes, both thrown and from IPL_GetErrorCode2.
        if (r.fail) zqs_sim_fail(r.fail, -3, -1);
        long handle = -1;
        EXPECT_EQ(open_failure(handle), r.code);
        EXPECT_EQ(IPL_GetErrorCode2(), r.code);
        EXPECT_EQ(handle, HANDLE_BASE); // the failure came after the handle was handed out
        const calls journal = driver_settings_journal();
        ASSERT_FALSE(journal.empty());
        // A refused call is still journalled, so the last entry is the failing step itself. That
        // also shows that no further settings call was made after it.
        EXPECT_EQ(journal.back(), r.last);
    }
}

// Calls the fitting directly on a 1280 x 1024 sensor. `in` and `out` hold left, top, width and
// height, in that order.
TEST_F(ApplyTest, FitWindowCases) {
    struct row {
        const char* what;
        int qvga, binning_mode, col_binning, line_binning, flags;
        int in[4];
        int out[4];
    };
    // Binning limits are the sensor's size divided by the setting plus one, rounded down:
    // COL_BINNING=99 gives 1280 / 100 = 12, and LINE_BINNING=3 gives 1024 / 4 = 256. Without
    // binning a window that sticks out is moved in, so a left of 1000 with width 640 becomes 1280
    // - 640 = 640; with binning the position stays at 900, 800. A width of 62 ends at 64, while
    // 60, a multiple of four, is kept.
    const row rows[] = {
        {"full frame", 0, 0, 1, 1, DEV_FULL_FRAME, {10, 20, 100, 100}, {0, 0, 1280, 1024}},
        {"full frame in QVGA", 1, 0, 1, 1, DEV_FULL_FRAME, {10, 20, 100, 100}, {0, 0, 640, 512}},
        {"full frame before binning", 0, 1, 1, 1, DEV_FULL_FRAME, {5, 5, 8, 8}, {0, 0, 1280, 1024}},
        {"left moved in", 0, 0, 1, 1, 0, {1000, 0, 640, 480}, {640, 0, 640, 480}},
        {"top moved in", 0, 0, 1, 1, 0, {0, 900, 640, 200}, {0, 824, 640, 200}},
        {"cut to the sensor", 0, 0, 1, 1, 0, {5, 7, 2000, 2000}, {0, 0, 1280, 1024}},
        {"width rounded down", 0, 0, 1, 1, 0, {0, 0, 642, 480}, {0, 0, 640, 480}},
        {"rounded width raised to 64", 0, 0, 1, 1, 0, {0, 0, 62, 10}, {0, 0, 64, 10}},
        {"multiple of four kept below 64", 0, 0, 1, 1, 0, {0, 0, 60, 10}, {0, 0, 60, 10}},
        {"binned by two", 0, 1, 1, 1, 0, {900, 800, 1000, 1000}, {900, 800, 640, 512}},
        {"binned by a hundred", 0, 1, 99, 1, 0, {0, 0, 1000, 100}, {0, 0, 12, 100}},
        {"binned window that fits", 0, 1, 1, 3, 0, {0, 0, 640, 256}, {0, 0, 640, 256}},
        {"binned width rounded", 0, 1, 1, 1, 0, {0, 0, 66, 10}, {0, 0, 64, 10}},
    };
    config.width = 1280;
    config.height = 1024;
    zqs_sim_configure(&config);
    // No device is opened in this test, so the driver has to be initialised by hand after the
    // simulator got its configuration.
    ASSERT_EQ(init_zqsensor(), 0);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The fixture is not rebuilt between these rows; each row sets all four values, so nothing
        // of the previous one is left.
        dev.values.QVGA = r.qvga;
        dev.values.BINNING_MODE = r.binning_mode;
        dev.values.COL_BINNING = r.col_binning;
        dev.values.LINE_BINNING = r.line_binning;
        // dev_fit_window changes the four numbers in place, hence the copy of the constant row.
        int w[4] = {r.in[0], r.in[1], r.in[2], r.in[3]};
        dev_fit_window(&w[0], &w[1], &w[2], &w[3], r.flags);
        EXPECT_EQ(std::vector<int>(w, w + 4), std::vector<int>(r.out, r.out + 4));
    }
}

TEST_F(ApplyTest, FullFrameFollowsTheDriversWindow) {
    struct row {
        const char* what;
        int width, height, qvga, binning_mode, iheight;
        int window[4];
        bool full;
    };
    // The area rows need the window to start at 0, 0 and cover the sensor: the shifted one reaches
    // the right edge (4 + 636 = 640) and still does not count. For a line-scan sensor the height
    // is measured against the lines asked for, not the sensor's single line, so 200 lines match an
    // `iheight` of 200 but not one of 100. QVGA and binning set the flag whatever the window is.
    const row rows[] = {
        {"whole area", 640, 480, 0, 0, 480, {0, 0, 640, 480}, true},
        {"smaller area", 640, 480, 0, 0, 480, {0, 0, 320, 240}, false},
        {"shifted area", 640, 480, 0, 0, 480, {4, 0, 636, 480}, false},
        {"QVGA always", 640, 480, 1, 0, 480, {0, 0, 320, 240}, true},
        {"binning always", 640, 480, 0, 1, 480, {8, 8, 64, 64}, true},
        {"line scan, lines asked for", 1024, 1, 0, 0, 200, {0, 0, 1024, 200}, true},
        {"line scan, other lines", 1024, 1, 0, 0, 100, {0, 0, 1024, 200}, false},
        {"line scan, narrower", 1024, 1, 0, 0, 200, {0, 0, 1000, 200}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        config.width = r.width;
        config.height = r.height;
        zqs_sim_configure(&config);
        ASSERT_EQ(init_zqsensor(), 0);
        ASSERT_EQ(set_window_size(0, r.window), 0);
        dev.values.QVGA = r.qvga;
        dev.values.BINNING_MODE = r.binning_mode;
        dev.image.height = r.iheight;
        dev.window.flags = r.full ? 0 : DEV_FULL_FRAME; // the flag must move either way
        dev_update_full_frame();
        EXPECT_EQ((dev.window.flags & DEV_FULL_FRAME) != 0, r.full);
    }
}

// Without a modules configuration the RLE_ENABLE setting stands; with one that holds the key, the
// character after the separator decides.
TEST_F(ApplyTest, ModulesConfDecidesRle) {
    struct row {
        const char* what;
        const char* conf; // null: no such file
        int settings_rle;
        int rle; // RLE_ENABLE after the open
    };
    // In the rows with a file the setting is the opposite of the expected result, so a pass shows
    // that the file overruled it. The key is found anywhere in the text, even behind a "#", and
    // its first occurrence counts. One character is skipped as separator, be it "=" or ":"; a
    // character that is no digit, or none at all, gives 0.
    const row rows[] = {
        {"no file, on", nullptr, 1, 1},
        {"no file, off", nullptr, 0, 0},
        {"digit 0 turns it off", "rle_enable=0\n", 1, 0},
        {"digit 7 turns it on", "rle_enable=7\n", 0, 1},
        {"key within a line", "options zq rle_enable:1 debug=0\n", 0, 1},
        {"non-digit is 0", "rle_enable=x\n", 1, 0},
        {"nothing behind the separator", "rle_enable\n", 1, 0},
        {"key ends the file", "rle_enable", 1, 0},
        {"first line decides", "# rle_enable=1\nrle_enable=0\n", 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        // This has to stand between SetUp, which picks a new folder and with it a new path, and
        // the open, which reads the file.
        if (r.conf) write_text_file(modules_conf, r.conf);
        const long handle = open_with("[RLE]\nRLE_ENABLE=" + std::to_string(r.settings_rle) + "\n");
        EXPECT_EQ(dev.values.RLE_ENABLE, r.rle);
        int listed = -1;
        // The overruled value must reach the settings list too, not just `dev.values`, so that
        // both give the same answer.
        ASSERT_GE(dev_get_val(dev_props_list, PELX_RLE_ENABLE, &listed), 0);
        EXPECT_EQ(listed, r.rle);
        EXPECT_EQ(count(driver_journal(), "rle_init()"), r.rle);
        // Applying again does not start RLE a second time.
        long again = handle;
        EXPECT_EQ(DEV_Open(&again, "camera.ddc"), 1);
        EXPECT_EQ(count(driver_journal(), "rle_init()"), r.rle);
        EXPECT_TRUE(log_lines.empty());
    }
}

// A failed start does not fail the open: open_device still expects 1. The -5 planted here is the
// number that the log line must show.
TEST_F(ApplyTest, FailedRleStartIsLoggedOnceAndNotRetried) {
    zqs_sim_fail("rle_init", -5, -1);
    long handle = open_with("[RLE]\nRLE_ENABLE=1\n");
    ASSERT_EQ(log_lines.size(), 1u);
    // Priority 6 is LOG_INFO, although the text calls itself a warning.
    EXPECT_EQ(log_lines[0].priority, 6);
    EXPECT_EQ(log_lines[0].text,
              "WARNING kw_device: initRLE (../kw_device: 538) - No RLE init (-5)!!\n");

    // Once tried, the modules configuration is no longer consulted either.
    write_text_file(modules_conf, "rle_enable=0\n");
    EXPECT_EQ(DEV_Open(&handle, "camera.ddc"), 1);
    // The file written above would have turned this to 0 if it had been read. The value also stays
    // 1 although the start failed.
    EXPECT_EQ(dev.values.RLE_ENABLE, 1);
    EXPECT_EQ(count(driver_journal(), "rle_init()"), 1);
    EXPECT_EQ(log_lines.size(), 1u);
}

} // namespace
