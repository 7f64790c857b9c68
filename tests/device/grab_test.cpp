// Grabbing: buffers over the driver's memory, snap and wait, snap with time-out, double-buffered
// capture, window re-application, colour values and white balance, failures and leaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "kw_base.h"
#include "kw_device_caps.h"
#include "kw_ipl.h"

namespace {

// Runs DEV_Grab against a simulated sensor and a simulated imaging library. Each test using the
// device writes a settings file, opens the device, grabs into buf and compares the pixels with the
// pattern of the expected frame number, or checks the error code and the journal of driver calls.
// The sensor configuration and scene must be set before open(), while changes to the global dev
// record come after it, since opening loads the file's values. The dev record and the armed
// simulator failures are shared state, so loops over several cases put them back between rounds.
struct grab_settings {
    int to_snap = 0, tov_sec = 0, tov_usec = 0;
    int width = 640, height = 480;
};

// Settings file that fixes every value a grab depends on: the values in use stay from one
// open to the next, so no test may rely on what an earlier one left.
std::string settings_text(const grab_settings& s) {
    // Only the window size and the time-out vary. Gains of 1.0 and offsets of 0.0 are neutral; a
    // test that needs other values writes them to dev.values once the device is open.
    return "## grab test\n\n[IMAGE]\nILEFT=0\nITOP=0\nIWIDTH=" + std::to_string(s.width) +
           "\nIHEIGHT=" + std::to_string(s.height) +
           "\n[CAPTURE]\nCAPTX=0\nCAPTY=0\nTO_SNAP=" + std::to_string(s.to_snap) +
           "\nTOV_SEC=" + std::to_string(s.tov_sec) + "\nTOV_USEC=" + std::to_string(s.tov_usec) +
           "\n[BAYER_MOSAIC]\nPARITY=0\nRED_GAIN=1.0\nRED_OFFSET=0.0\nGREEN_GAIN=1.0\n"
           "GREEN_OFFSET=0.0\nBULE_GAIN=1.0\nBULE_OFFSET=0.0\nDIG_GAIN=1.0\n";
}

// The pixels of a buffer, line by line without padding.
std::vector<unsigned char> pixels_of(long buf) {
    int width = 0, height = 0, pitch = 0;
    unsigned char* pixels = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, &width), 1);
    EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_HEIGHT, &height), 1);
    // An empty result differs from every pattern the tests compare with, so a refused pointer
    // shows up as a mismatch instead of a read through null.
    if (IPL_GetPtr(buf, 0, 0, 0, 0, &pitch, &pixels) == 0) return {};
    std::vector<unsigned char> lines;
    // Rows start pitch bytes apart but only width bytes are taken from each, so a narrow child
    // inside a wider parent compares equal to an unpadded pattern.
    for (int y = 0; y < height; ++y)
        lines.insert(lines.end(), pixels + y * pitch, pixels + y * pitch + width);
    IPL_ReleasePtr(buf, 0, 0, 0, 0);
    return lines;
}

// The simulated sensor's test pattern of frame `frame` over a width x height window.
std::vector<unsigned char> pattern(int width, int height, unsigned frame) {
    // Each pixel is (x + y + frame) modulo 256: in frame 1 the last pixel of a 640 x 480 image is
    // 639 + 479 + 1 = 1119, stored as 95. Neighbouring frames differ in every pixel, so a
    // comparison also tells which frame a buffer holds.
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<unsigned char>((x + y + frame) & 255));
    return pixels;
}

int buffer_int(long buf, int id) {
    // An unlikely start value: if the inquiry fails without writing, the caller's comparison fails
    // too instead of passing on a leftover 0.
    int value = -12345;
    EXPECT_EQ(IPL_BufInquire(buf, id, &value), 1);
    return value;
}

double buffer_double(long buf, int id) {
    double value = -12345.0;
    EXPECT_EQ(IPL_BufInquire(buf, id, &value), 1);
    return value;
}

double listed_double(int id) {
    double value = -12345.0;
    EXPECT_GE(dev_get_val(dev_props_list, id, &value), 0);
    return value;
}

class GrabTest : public DeviceTest {
protected:
    void TearDown() override {
        // Closing here covers tests that stop early at a failed ASSERT, and it happens before the
        // base fixture cleans up.
        close();
        DeviceTest::TearDown();
    }

    // Opens with `s`; the journal starts empty behind the open.
    void open(const grab_settings& s = grab_settings()) {
        // The file has to be in place before the open that reads it. Clearing the journal
        // afterwards lets tests compare it with the calls of the grab alone.
        write_text_file(path("camera.ddc"), settings_text(s));
        handle = open_device();
        zqs_sim_journal_clear();
    }

    void close() {
        // Handles below HANDLE_BASE, such as -1, are skipped. Setting the handle to -1 makes a
        // second close harmless, which matters because TearDown closes again after a test that
        // closed its own device.
        if (handle >= HANDLE_BASE) DEV_Close(handle);
        handle = -1;
    }

    // buf goes in and comes out: with -1 the grab makes a buffer and stores its id, with an
    // existing id it refills that buffer.
    int grab() { return DEV_Grab(handle, &buf); }

public: // the failure table's arrangements reach in here
    long handle = -1;
    long buf = -1;
    // Kept apart from buf so that a failure row can pass a null pointer to DEV_Grab.
    long* buf_variable = &buf;
};

TEST_F(GrabTest, FirstGrabMakesTheBufferLaterGrabsRefillIt) {
    open();
    ASSERT_EQ(grab(), 1);
    ASSERT_NE(buf, -1);
    EXPECT_EQ(driver_settings_journal(), std::vector<std::string>{"snap_async(-2,0)"});
    EXPECT_EQ(buffer_int(buf, IPL_BUF_WIDTH), 640);
    EXPECT_EQ(buffer_int(buf, IPL_BUF_HEIGHT), 480);
    EXPECT_EQ(buffer_int(buf, IPL_BUF_PIXELTYPE), IPL_PIXEL_GREY8);
    EXPECT_EQ(buffer_int(buf, IPL_BUF_DEVICE), handle);
    EXPECT_EQ(pixels_of(buf), pattern(640, 480, 0));

    int pitch = 0;
    unsigned char* first = nullptr;
    ASSERT_EQ(IPL_GetPtr(buf, 0, 0, 0, 0, &pitch, &first), 1);
    IPL_ReleasePtr(buf, 0, 0, 0, 0);
    EXPECT_EQ(first, zqs_sim_memory()); // no copy: the driver's memory itself

    // The second grab must bring new pixels under the same id without adding a buffer. The counter
    // reads 2 because frames are numbered from 0, so the buffer now shows frame 1.
    const long first_id = buf;
    const int buffers = ipl_sim_buffer_count();
    ASSERT_EQ(grab(), 1);
    EXPECT_EQ(buf, first_id);
    EXPECT_EQ(ipl_sim_buffer_count(), buffers);
    EXPECT_EQ(zqs_sim_frame_counter(), 2u);
    EXPECT_EQ(pixels_of(buf), pattern(640, 480, 1));
}

TEST_F(GrabTest, SnapWaitArgumentFollowsTheTimeOut) {
    struct row {
        int to_snap, sec, usec;
        const char* snap;
    };
    // The wait is sec * 1000 + usec / 1000 in whole numbers: 2 s and 500000 us give 2500, while 1
    // s and 999 us give 1000. The first row has seconds set too, but they are ignored because
    // to_snap is 0.
    const row rows[] = {
        {0, 3, 0, "snap_async(-2,0)"},        // snap and wait: no time-out values at all
        {1, 2, 500000, "snap_async(2500,0)"}, // seconds and microseconds in milliseconds
        {1, 1, 999, "snap_async(1000,0)"},    // cut toward zero
        {1, 3, 0, "snap_async(0,0)"},         // both parts must be above 0
        {1, 0, 500000, "snap_async(0,0)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.snap);
        grab_settings s;
        s.to_snap = r.to_snap;
        s.tov_sec = r.sec;
        s.tov_usec = r.usec;
        open(s);
        // The buffer of the previous round has been freed, so its id must not be handed to the
        // next grab.
        buf = -1;
        EXPECT_EQ(grab(), 1);
        EXPECT_EQ(zqs_sim_last_call("snap_async"), std::string(r.snap));
        IPL_BufFree(buf);
        close();
    }
}

TEST_F(GrabTest, TimeOutOnTheFirstSnapLeavesNoBuffer) {
    grab_settings s;
    s.to_snap = 1;
    s.tov_sec = 1;
    s.tov_usec = 500000;
    open(s);
    // The time-out is 1500 ms and the image takes 2000 ms, so the snap cannot finish in time.
    zqs_sim_delay_snap(2000);
    EXPECT_EQ(grab(), 0);
    EXPECT_EQ(buf, -1);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_NOT_A_BUFFER); // -1 names no buffer of the host
}

TEST_F(GrabTest, TimeOutOnALaterSnapKeepsThePreviousImage) {
    grab_settings s;
    s.to_snap = 1;
    s.tov_sec = 1;
    s.tov_usec = 500000;
    open(s);
    ASSERT_EQ(grab(), 1);
    const long first_id = buf;
    zqs_sim_delay_snap(2000);
    // The grab still returns 1 although its snap timed out, because buf already names a valid
    // buffer. Success therefore does not prove that a new frame arrived; the unchanged frame
    // counter and the pixels of frame 0 show that none did.
    EXPECT_EQ(grab(), 1);
    EXPECT_EQ(buf, first_id);
    EXPECT_EQ(zqs_sim_frame_counter(), 1u);
    EXPECT_EQ(pixels_of(buf), pattern(640, 480, 0));
}

TEST_F(GrabTest, DoubleBufferedGrabsAlternateOverTwoCaptureImages) {
    open();
    const int on = 1;
    ASSERT_EQ(DEV_Control(static_cast<int>(handle), 150, &on), 1);
    ASSERT_EQ(grab(), 1);
    // The first grab starts capture image 0, waits for it and starts image 1 behind it.
    EXPECT_EQ(driver_settings_journal(),
              (std::vector<std::string>{"set_capture_pos([0,0])", "set_capture_pos([0,0])",
                                        "snap_async(-1,0)", "wait_for_image(null,0)",
                                        "set_capture_pos([0,480])", "snap_async(-1,0)"}));
    // Copies taken once after the first grab. The loop relies on both images keeping their ids for
    // as long as the device stays open.
    const TCaptImage first = get_capt_img(0);
    const TCaptImage second = get_capt_img(1);
    EXPECT_EQ(first.address, zqs_sim_memory());
    EXPECT_EQ(second.address, zqs_sim_memory() + 640 * 480); // back to back
    EXPECT_EQ(second.y, 480);
    for (unsigned frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        // Frame 0 was already fetched by the grab above, so the loop grabs only from frame 1 on.
        if (frame > 0) {
            zqs_sim_journal_clear();
            ASSERT_EQ(grab(), 1);
            EXPECT_EQ(driver_settings_journal(),
                      (std::vector<std::string>{"wait_for_image(null,0)",
                                                frame % 2 ? "set_capture_pos([0,0])"
                                                          : "set_capture_pos([0,480])",
                                                "snap_async(-1,0)"}));
        }
        const TCaptImage& done = frame % 2 ? second : first;
        EXPECT_EQ(buf, done.child);
        EXPECT_EQ(pixels_of(buf), pattern(640, 480, frame));
        EXPECT_EQ(buffer_int(buf, IPL_BUF_DEVICE), handle);
    }
}

TEST_F(GrabTest, DoubleBufferedTimeOutFailsAndTheNextGrabStartsAgain) {
    grab_settings s;
    s.to_snap = 0;
    open(s);
    // Set after the open, because the file has just loaded zeros. The wait in this mode uses these
    // values even though TO_SNAP is 0; with both at 0 it passes null instead.
    dev.values.TOV_SEC = 1; // a time-out for the wait without a time-out snap
    dev.values.TOV_USEC = 500000;
    dev.grab.mode = DEV_GRAB_DOUBLE_BUFFERED;
    zqs_sim_delay_snap(2000);
    // Unlike a late single snap, a late image in this mode is a driver error, and buf keeps its
    // old value.
    EXPECT_EQ(grab(), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_DRIVER);
    EXPECT_EQ(buf, -1);
    EXPECT_EQ(zqs_sim_last_call("wait_for_image"), std::string("wait_for_image({1,500000},0)"));

    // After the failure the sequence begins again at capture image 0, and the frame that timed out
    // was not counted, so the pattern starts at frame 0 too.
    zqs_sim_delay_snap(0);
    ASSERT_EQ(grab(), 1);
    EXPECT_EQ(buf, get_capt_img(0).child);
    EXPECT_EQ(pixels_of(buf), pattern(640, 480, 0));
    ASSERT_EQ(grab(), 1);
    EXPECT_EQ(buf, get_capt_img(1).child);
    EXPECT_EQ(pixels_of(buf), pattern(640, 480, 1));
}

TEST_F(GrabTest, SingleSnapAfterDoubleBufferingLandsInTheHostBuffer) {
    open();
    dev.grab.mode = DEV_GRAB_DOUBLE_BUFFERED;
    ASSERT_EQ(grab(), 1);
    dev.grab.mode = DEV_GRAB_SNAP_AND_WAIT;
    long own = -1;
    ASSERT_EQ(DEV_Grab(handle, &own), 1);
    EXPECT_EQ(pixels_of(own), pattern(640, 480, 1));
    IPL_BufFree(own);
}

TEST_F(GrabTest, WindowChangeIsAppliedAtTheNextGrab) {
    open();
    ASSERT_EQ(grab(), 1);
    const long first_id = buf;
    zqs_sim_journal_clear();
    const int narrow = 320;
    ASSERT_EQ(DEV_ControlCaps(static_cast<int>(handle), DEV_CAP_WIDTH, &narrow), 1);
    EXPECT_EQ(driver_journal(), std::vector<std::string>{}); // nothing reaches the sensor yet
    ASSERT_EQ(grab(), 1);
    EXPECT_EQ(driver_settings_journal(),
              (std::vector<std::string>{"set_window_size(0,[0,0,320,480])", "snap_async(-2,0)"}));
    EXPECT_NE(buf, first_id); // the memory is wrapped anew
    EXPECT_EQ(buffer_int(buf, IPL_BUF_WIDTH), 320);
    EXPECT_EQ(pixels_of(buf), pattern(320, 480, 1));
    // The grab replaced the id in buf without freeing the old buffer, so the test frees it through
    // the id it kept.
    IPL_BufFree(first_id);

    // A refused window fails the grab and is tried again at the next one.
    const int width = 256;
    ASSERT_EQ(DEV_ControlCaps(static_cast<int>(handle), DEV_CAP_WIDTH, &width), 1);
    // The refusal is armed for one call. The failed grab must leave the change pending, or the
    // later grab would still deliver 320 columns.
    zqs_sim_fail("set_window_size", -1, 1);
    EXPECT_EQ(grab(), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_WINDOW);
    // A pitch of 200 cannot hold a line of 256 pixels, so the window is refused even though the
    // driver accepted the size itself.
    zqs_sim_fail("get_buffer_pitch", 200, 1); // a pitch below the width
    EXPECT_EQ(grab(), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_WINDOW);
    // The two failed grabs leave the earlier buffer to the host; its id is kept because the next
    // successful grab overwrites buf.
    const long second_id = buf;
    ASSERT_EQ(grab(), 1);
    EXPECT_EQ(buffer_int(buf, IPL_BUF_WIDTH), 256);
    IPL_BufFree(second_id);
}

TEST_F(GrabTest, WhiteBalanceWritesBackClampedValues) {
    // Colour and scene are set before open() so that the sensor already has them when the device
    // is opened.
    config.colour = 1;
    // Mosaic with red at even rows and columns: red nearly dark, green full, blue half.
    std::vector<unsigned char> scene(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Sites where only one of row and column is odd keep 255. They are the green ones and
            // serve as the reference for the other two channels.
            unsigned char value = 255;
            if (y % 2 == 0 && x % 2 == 0) value = 0;
            if (y % 2 == 1 && x % 2 == 1) value = 128;
            scene[y * 640 + x] = value;
        }
    // Red has 320 * 240 = 76800 sites and only one of them reads 1, so its mean is 1/76800 against
    // 255 for green. With no sample at all the ratio would have no finite value.
    scene[0] = 1; // one red sample: the balance asks for a gain far beyond 255
    zqs_sim_set_scene(scene.data(), 640, 480);
    open();
    const int on = 1;
    ASSERT_EQ(DEV_Control(static_cast<int>(handle), 151, &on), 1);
    ASSERT_EQ(grab(), 1);
    EXPECT_EQ(buffer_int(buf, IPL_BUF_PIXELTYPE), IPL_PIXEL_BAYER8);
    // The buffer keeps the gain as computed, while the property list and dev.values receive it cut
    // to 255.
    EXPECT_GT(buffer_double(buf, IPL_BUF_RED_GAIN), 255.0);
    EXPECT_EQ(listed_double(PELX_RED_GAIN), 255.0);
    EXPECT_EQ(dev.values.RED_GAIN, 255.0);
    // Blue needs 255 / 128, about 1.99, which is below the limit and so passes unchanged.
    EXPECT_DOUBLE_EQ(listed_double(PELX_BULE_GAIN), 255.0 / 128.0);
    EXPECT_DOUBLE_EQ(dev.values.BULE_GAIN, 255.0 / 128.0);
    EXPECT_EQ(listed_double(PELX_GREEN_GAIN), 1.0);
    EXPECT_EQ(dev.grab.white_balance_on, 1); // every grab is balanced until the host says otherwise
}

TEST_F(GrabTest, ColourValuesGoOnlyToColourImages) {
    struct row {
        int colour, revision;
        int pixel_type;
        double red_gain; // what the buffer holds after the grab
    };
    const row rows[] = {
        {1, 2000, IPL_PIXEL_BAYER8, 2.5}, // a mosaic gets the device's colour values
        {0, 2000, IPL_PIXEL_GREY8, 1.0},  // a grey image keeps its own
        {1, 1928, IPL_PIXEL_GREY8, 1.0},  // older sensors deliver grey images
    };
    for (const row& r : rows) {
        // The trace number joins both inputs: revision 1928 with colour 1 shows as 19281.
        SCOPED_TRACE(r.revision * 10 + r.colour);
        config.colour = r.colour;
        config.revision = r.revision;
        open();
        // Written after the open, since the settings file would otherwise put the gain back to 1.0
        // and the parity to 0. Both differ from what an untouched buffer reports, so a copied
        // value can be told from a default.
        dev.values.RED_GAIN = 2.5;
        dev.values.PARITY = 2;
        buf = -1;
        ASSERT_EQ(grab(), 1);
        EXPECT_EQ(buffer_int(buf, IPL_BUF_PIXELTYPE), r.pixel_type);
        EXPECT_EQ(buffer_double(buf, IPL_BUF_RED_GAIN), r.red_gain);
        EXPECT_EQ(buffer_int(buf, IPL_BUF_PARITY), r.pixel_type == IPL_PIXEL_BAYER8 ? 2 : 0);
        IPL_BufFree(buf);
        close();
    }
}

TEST_F(GrabTest, FailuresReachTheHostWithTheirCodes) {
    struct row {
        const char* what;
        int expected;
        // Takes the fixture because some rows change its handle or buffer variable; the others
        // only touch the dev record or the simulators.
        std::function<void(GrabTest&)> arrange;
    };
    const row rows[] = {
        {"handle below 40000", DEV_ERR_HANDLE, [](GrabTest& t) { t.handle = 39999; }},
        {"driver refuses the snap", DEV_ERR_SNAP,
         [](GrabTest&) { zqs_sim_fail("snap_async", -5, 1); }},
        {"no image memory", DEV_ERR_NO_MEMORY_GIVEN,
         [](GrabTest&) { zqs_sim_fail("get_buffer_ptr", -1, 1); }},
        {"pitch below the width", DEV_ERR_SIZE, [](GrabTest&) { dev.values.IPITCH = 100; }},
        {"no buffer variable", DEV_ERR_NOT_A_BUFFER, [](GrabTest& t) { t.buf_variable = nullptr; }},
        {"imaging library out of memory", -2,
         [](GrabTest&) { ipl_sim_fail("IPL_BufAlloc2D", -2, 1); }},
        {"child refused", -3, [](GrabTest&) { ipl_sim_fail("IPL_BufAllocChild2D", -3, 1); }},
        {"white balance refused", -4,
         [](GrabTest&) { dev.grab.white_balance_on = 1; }}, // a grey image cannot be balanced
        {"double-buffered start refused", DEV_ERR_SNAP,
         [](GrabTest&) {
             dev.grab.mode = DEV_GRAB_DOUBLE_BUFFERED;
             zqs_sim_fail("snap_async", -5, 1);
         }},
        {"double-buffered capture position refused", DEV_ERR_DRIVER,
         [](GrabTest&) {
             // In double-buffered mode a refused snap keeps its own code, while a refused capture
             // position or a failed wait reaches the host as DEV_ERR_DRIVER.
             dev.grab.mode = DEV_GRAB_DOUBLE_BUFFERED;
             zqs_sim_fail("set_capture_pos", -5, -1);
         }},
        {"double-buffered wait fails", DEV_ERR_DRIVER,
         [](GrabTest&) {
             dev.grab.mode = DEV_GRAB_DOUBLE_BUFFERED;
             zqs_sim_fail("wait_for_image", -5, 1);
         }},
        {"window refused", DEV_ERR_WINDOW,
         [](GrabTest&) {
             // Marks the window as changed by hand, so that the grab applies it again and meets
             // the refusal.
             dev.window.dirty = true;
             zqs_sim_fail("set_window_size", -1, 1);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        open();
        // Mode and white balance may still be set from the previous row, as the settings file does
        // not cover them. They are reset before the row's own arrangement, which may set them
        // again.
        dev.grab.mode = DEV_GRAB_SNAP_AND_WAIT;
        dev.grab.white_balance_on = 0;
        buf = -1;
        buf_variable = &buf;
        const long opened = handle;
        // Arranged after the open, so that an armed failure hits the grab and not the opening of
        // the device.
        r.arrange(*this);
        IPL_SetErrorCode(0);
        kw_test::clear_exit_trace();
        EXPECT_EQ(DEV_Grab(handle, buf_variable), 0);
        EXPECT_EQ(IPL_GetErrorCode2(), r.expected);
        EXPECT_EQ(kw_test::last_exit_trace(), std::string("Leaving DEV_Grab - Error: ") +
                                                  IPL_GetErrorString(r.expected) + " (" +
                                                  std::to_string(r.expected) + ")");
        // Failures that are still armed are dropped before the close, which then runs against
        // working simulators.
        zqs_sim_reset();
        ipl_sim_reset();
        // One row replaces the handle with 39999. Without the real one back, close() would skip it
        // and leave the device open for the next row.
        handle = opened;
        close();
    }
}

TEST_F(GrabTest, HostBufferWithoutImageMemoryIsRefused) {
    open();
    ASSERT_EQ(grab(), 1);
    // The BASE_REC_ constants are byte offsets, so they are divided by 4 to index the record as
    // 32-bit integers. The grab sees what is written here, because this is the buffer's live
    // record.
    auto* record = static_cast<int32_t*>(BASE_GetAtBuffer(buf));
    ASSERT_NE(record, nullptr);
    record[BASE_REC_DEVICE / 4] = 0; // not yet the device's
    record[BASE_REC_MEMORY / 4] = 0; // and no image memory
    // Any non-zero value would do; it lets the check below see that the link is cleared.
    record[BASE_REC_LINK / 4] = 77;
    EXPECT_EQ(grab(), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_BUFFER_MEMORY);
    // With image memory present the same buffer is accepted: the grab enters the device handle in
    // its record and sets the link from 77 to 0.
    record[BASE_REC_MEMORY / 4] = 1;
    EXPECT_EQ(grab(), 1);
    EXPECT_EQ(record[BASE_REC_DEVICE / 4], handle);
    EXPECT_EQ(record[BASE_REC_LINK / 4], 0);
}

TEST_F(GrabTest, ForwardingVariantsGrabLikeDevGrab) {
    // The lambdas bring the differing argument orders to one signature. The extra numbers do not
    // affect the outcome here: each variant delivers one ordinary frame.
    const std::function<int(long, long*)> variants[] = {
        [](long h, long* b) { return DEV_GrabAccumulate(h, b, 1, 2); },
        [](long h, long* b) { return DEV_GrabSubtract(h, 5, b); },
        [](long h, long* b) { return DEV_GrabTimed(h, b, 100); },
    };
    open();
    unsigned frame = 0;
    for (const auto& variant : variants) {
        // Cleared every round, so that each variant has to set the marker itself.
        kw_device__ = 0;
        ASSERT_EQ(variant(handle, &buf), 1);
        EXPECT_EQ(kw_device__, 1);
        EXPECT_EQ(pixels_of(buf), pattern(640, 480, frame++));
    }
    EXPECT_EQ(variants[1](39999, &buf), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_HANDLE);
}

TEST_F(GrabTest, ExportedBufferFunctionsCheckTheirArguments) {
    // No device is opened in this test, so the simulator gets its configuration directly.
    zqs_sim_configure(&config);
    // Holds the largest buffer made below, 64 x 8 bytes, and must outlive them all, since they are
    // laid over it.
    unsigned char memory[64 * 8] = {};
    long parent = -1, child = -1;
    // These functions report errors by throwing an int code. The helper turns that into a value,
    // with 0 meaning that nothing was thrown.
    auto thrown = [](const std::function<void()>& call) {
        try {
            call();
        } catch (int code) {
            return code;
        }
        return 0;
    };
    EXPECT_EQ(thrown([&] { dev_AllocUsrBuf(&parent, nullptr, 64, 8); }), DEV_ERR_NO_MEMORY_GIVEN);
    EXPECT_EQ(thrown([&] { dev_AllocUsrBuf(&parent, memory, 0, 8); }), DEV_ERR_SIZE);
    // A pitch of 32 is too short for lines of 64 pixels.
    EXPECT_EQ(thrown([&] { dev_AllocChildBuf(&parent, &child, memory, 64, 8, 32); }), DEV_ERR_SIZE);
    EXPECT_EQ(thrown([&] { dev_AllocChildBuf(&parent, &child, memory, 64, 0, 64); }), DEV_ERR_SIZE);
    // The refused calls must not have stored an id, so the arguments are checked before a buffer
    // is handed out.
    EXPECT_EQ(parent, -1);

    const int start = ipl_sim_buffer_count();
    EXPECT_EQ(dev_AllocChildBuf(&parent, &child, memory, 48, 8, 64), 1);
    EXPECT_EQ(buffer_int(parent, IPL_BUF_WIDTH), 64); // the parent spans whole lines
    EXPECT_EQ(buffer_int(child, IPL_BUF_WIDTH), 48);
    const long first_parent = parent;
    EXPECT_EQ(dev_AllocUsrBuf(&parent, memory, 64, 8), 1); // the earlier buffer is released
    EXPECT_NE(parent, first_parent);
    // The new parent and the child remain; a count of start + 3 would mean that the first parent
    // was leaked.
    EXPECT_EQ(ipl_sim_buffer_count(), start + 2);
    IPL_BufFree(parent);
    IPL_BufFree(child);

    // Capture images beyond the two that exist are refused instead of read.
    EXPECT_EQ(thrown([] { get_capt_img(2); }), DEV_ERR_SIZE);
    long out = -1;
    EXPECT_EQ(thrown([&] { w4img(7, timeval{0, 0}, out); }), DEV_ERR_SIZE);
    EXPECT_EQ(thrown([] { snap_nw4i(2); }), DEV_ERR_SIZE);
}

TEST_F(GrabTest, FreeingDeviceBuffersLeavesTheHostBuffer) {
    open();
    dev.grab.mode = DEV_GRAB_DOUBLE_BUFFERED;
    long capture = -1;
    ASSERT_EQ(DEV_Grab(handle, &capture), 1);
    dev.grab.mode = DEV_GRAB_SNAP_AND_WAIT;
    ASSERT_EQ(grab(), 1);
    // Success is 0 here, unlike the 1 that the DEV_ and IPL_ calls return.
    EXPECT_EQ(dev_freeDevBufs(), 0);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(get_capt_img(i).child, -1);
        EXPECT_EQ(get_capt_img(i).parent, -1);
    }
    // An absolute count, so it relies on no buffers being left when the test starts.
    EXPECT_EQ(ipl_sim_buffer_count(), 1); // the host's child
    EXPECT_EQ(buffer_int(buf, IPL_BUF_WIDTH), 640);
    resetInitFlag();
    EXPECT_FALSE(dev.grab.bufs_ready);
    IPL_BufFree(buf);
}

TEST_F(GrabTest, RepeatedOpenGrabCloseLeaksNothing) {
    const int start = ipl_sim_buffer_count();
    for (int cycle = 0; cycle < 200; ++cycle) {
        open();
        // Alternates the two modes, with -1 for double-buffered and -2 for snap and wait, so each
        // gets 100 cycles and also follows directly on the other.
        dev.grab.mode = cycle % 2 ? -1 : -2;
        buf = -1;
        ASSERT_EQ(grab(), 1) << cycle;
        // The second grab covers the path that reuses buffers, the first the one that creates
        // them.
        ASSERT_EQ(grab(), 1) << cycle;
        close();
        // A snap-and-wait buffer belongs to the host; capture images to the device.
        if (cycle % 2 == 0) {
            // Freed after the close on purpose: the host's buffer must still be valid once the
            // device is gone.
            EXPECT_EQ(IPL_BufFree(buf), 1);
        }
        // Checked in every cycle, so a leak is reported with the cycle, and thereby the mode, in
        // which it first appears.
        EXPECT_EQ(ipl_sim_buffer_count(), start) << cycle;
    }
}

} // namespace
