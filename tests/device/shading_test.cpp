// Shading correction: reference images loaded at open on a line-scan sensor, shading grabs
// with host buffers, borrowed pixels released, failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device_fixture.h"
#include "kw_device_caps.h"
#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

std::string data_file(const std::string& name) {
    return std::string(KW_TEST_DATA) + "/" + name;
}

const char line_scan_settings[] =
    "## shading test\n\n[LINESCAN]\nSHADCORR=1\nSC_WIMG=sc_wimg.pgm\nSC_BIMG=sc_bimg.pgm\n"
    "[IMAGE]\nILEFT=0\nITOP=0\nIWIDTH=1024\nIHEIGHT=1\n[CAPTURE]\nCAPTX=0\nCAPTY=0\nTO_SNAP=0\n";

std::vector<std::string> shading_calls() {
    std::vector<std::string> calls;
    for (const std::string& call : driver_journal())
        if (call.rfind("set_line_scan_shading(", 0) == 0) calls.push_back(call);
    return calls;
}

// The code that `call` throws, 0 when it throws nothing.
int thrown_by(const std::function<void()>& call) {
    try {
        call();
    } catch (int code) {
        return code;
    }
    return 0;
}

class ShadingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        config.width = 1024;
        config.height = 1;
        config.sensor_type = ZQS_TYPE_LINESCAN;
        config.revision = 11014;
        dev.grab.mode = DEV_GRAB_SNAP_AND_WAIT;
        dev.grab.white_balance_on = 0;
    }

    void TearDown() override {
        close();
        DeviceTest::TearDown();
    }

    // Places reference file `sample` (a file of the data folder; empty: none) as `name`.
    void reference(const std::string& name, const std::string& sample) {
        std::remove(path(name).c_str());
        if (!sample.empty()) write_text_file(path(name), read_text_file(data_file(sample)));
    }

    void open(const std::string& settings = line_scan_settings) {
        write_text_file(path("camera.ddc"), settings);
        zqs_sim_journal_clear();
        handle = open_device();
    }

    void close() {
        if (handle >= HANDLE_BASE) DEV_Close(handle);
        handle = -1;
    }

    // Host buffers of a white and a black reference line.
    void host_references(int white_width, int black_width) {
        ASSERT_EQ(ipl_sim_alloc_image(&white, white_width, 1, IPL_PIXEL_GREY8), 1);
        ASSERT_EQ(ipl_sim_alloc_image(&black, black_width, 1, IPL_PIXEL_GREY8), 1);
    }

    // True when nothing of `buf`'s pixels is still borrowed.
    static bool released(long buf) {
        const int code = IPL_GetErrorCode2();
        const bool none_left = IPL_ReleasePtr(buf, 0, 0, 0, 0) == 0;
        IPL_SetErrorCode(code);
        return none_left;
    }

    long handle = -1;
    long buf = -1;
    long white = -1, black = -1;
};

TEST_F(ShadingTest, ReferencesFromFilesAreHandedOverAtOpen) {
    reference("sc_wimg.pgm", "line_1024.pgm");
    reference("sc_bimg.pgm", "line_1000.pgm");
    open();
    EXPECT_EQ(shading_calls(),
              std::vector<std::string>{"set_line_scan_shading(1,ptr,ptr,-1,1000,1000,1)"});
    ASSERT_NE(dev.shading.white, nullptr);
    ASSERT_NE(dev.shading.black, nullptr);
    EXPECT_EQ(dev.shading.white[1023], 200);
    EXPECT_EQ(dev.shading.black[999], 10);
    EXPECT_EQ(dev.shading.width, 1000);
    EXPECT_EQ(dev.shading.height, 1);
    close();
    EXPECT_EQ(dev.shading.white, nullptr); // the close released both images
    EXPECT_EQ(dev.shading.black, nullptr);
}

TEST_F(ShadingTest, IncompleteReferencesAreNotHandedOver) {
    struct row {
        const char* what;
        const char* white_sample;
        const char* black_sample;
    };
    const row rows[] = {
        {"black pixels cut short", "line_1024.pgm", "short_data.pgm"},
        {"black file missing", "line_1024.pgm", ""},
        {"white file missing", "", "line_1000.pgm"},
        {"white file of another kind", "colour.ppm", "line_1000.pgm"},
    };
    // A complete pair first: the sizes it leaves must not outlive it.
    reference("sc_wimg.pgm", "line_1024.pgm");
    reference("sc_bimg.pgm", "line_1000.pgm");
    open();
    close();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reference("sc_wimg.pgm", r.white_sample);
        reference("sc_bimg.pgm", r.black_sample);
        open();
        EXPECT_NE(handle, -1); // the open goes on
        EXPECT_EQ(shading_calls(), std::vector<std::string>{});
        EXPECT_EQ(dev_set_line_scan_shading(), -1);
        // Nor may a shading grab that keeps the black image from open hand over anything.
        ASSERT_EQ(ipl_sim_alloc_image(&white, 1024, 1, IPL_PIXEL_GREY8), 1);
        EXPECT_EQ(DEV_GrabShadingCorrection(handle, white, 17, &buf, 0), 0);
        EXPECT_EQ(shading_calls(), std::vector<std::string>{});
        close();
    }
}

TEST_F(ShadingTest, OtherSensorsLoadNoReferences) {
    config.width = 640;
    config.height = 480;
    config.sensor_type = 2;
    reference("sc_wimg.pgm", "line_1024.pgm");
    reference("sc_bimg.pgm", "line_1000.pgm");
    open("## shading test\n\n[IMAGE]\nIWIDTH=640\nIHEIGHT=480\n");
    EXPECT_EQ(dev.shading.white, nullptr);
    EXPECT_EQ(dev.shading.black, nullptr);
    EXPECT_EQ(dev_set_line_scan_shading(), 1);

    // A shading grab is a plain grab there.
    host_references(640, 640);
    zqs_sim_journal_clear();
    EXPECT_EQ(DEV_GrabShadingCorrection(handle, white, black, &buf, 1), 1);
    EXPECT_NE(buf, -1);
    EXPECT_EQ(zqs_sim_frame_counter(), 1u);
    EXPECT_EQ(shading_calls(), std::vector<std::string>{});
    EXPECT_EQ(dev.shading.white, nullptr);
    EXPECT_EQ(dev.shading.black, nullptr);
    EXPECT_TRUE(released(white));
    EXPECT_TRUE(released(black));
}

TEST_F(ShadingTest, ModesOneAndThreeBorrowBothBuffers) {
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        reference("sc_wimg.pgm", "line_1024.pgm");
        reference("sc_bimg.pgm", "line_1000.pgm");
        open();
        host_references(1024, 1000);
        zqs_sim_journal_clear();
        buf = -1;
        EXPECT_EQ(DEV_GrabShadingCorrection(handle, white, black, &buf, mode), 1);
        EXPECT_EQ(shading_calls(),
                  std::vector<std::string>{"set_line_scan_shading(" + std::to_string(mode) +
                                           ",ptr,ptr,-1,1000,1000,1)"});
        EXPECT_NE(buf, -1);
        EXPECT_EQ(zqs_sim_frame_counter(), 1u);
        EXPECT_EQ(dev.shading.white, nullptr); // nothing borrowed is kept, nothing loaded is left
        EXPECT_EQ(dev.shading.black, nullptr);
        EXPECT_TRUE(released(white));
        EXPECT_TRUE(released(black));
        EXPECT_EQ(dev.values.SHADCORR, mode);
        int listed = -1;
        dev_get_val(dev_props_list, PELX_SHADCORR, &listed);
        EXPECT_EQ(listed, 1); // the settings keep their own mode
        IPL_BufFree(buf);
        close();
        zqs_sim_reset();
        ipl_sim_reset();
    }
}

TEST_F(ShadingTest, OtherModesPassTheBlackValueWithTheImageFromOpen) {
    reference("sc_wimg.pgm", "line_1024.pgm");
    reference("sc_bimg.pgm", "line_1000.pgm");
    open();
    host_references(1024, 1024);
    zqs_sim_journal_clear();
    EXPECT_EQ(DEV_GrabShadingCorrection(handle, white, 17, &buf, 0), 1);
    EXPECT_EQ(shading_calls(),
              std::vector<std::string>{"set_line_scan_shading(0,ptr,ptr,17,1000,1000,1)"});
    EXPECT_NE(dev.shading.black, nullptr); // the black image from open stays the device's
    EXPECT_EQ(dev.shading.white, nullptr);
    EXPECT_TRUE(released(white));

    // Once a mode-1 grab has used a black buffer, no black image is left for the other modes.
    ASSERT_EQ(DEV_GrabShadingCorrection(handle, white, black, &buf, 1), 1);
    const unsigned frames = zqs_sim_frame_counter();
    IPL_SetErrorCode(0);
    EXPECT_EQ(DEV_GrabShadingCorrection(handle, white, black, &buf, 2), 0);
    EXPECT_EQ(zqs_sim_frame_counter(), frames); // no grab
    EXPECT_EQ(IPL_GetErrorCode2(), 0);          // and no code
    EXPECT_TRUE(released(white));
}

TEST_F(ShadingTest, DriverRefusingTheReferencesMeansNoGrab) {
    open();
    host_references(1024, 1024);
    zqs_sim_fail("set_line_scan_shading", -1, 1);
    EXPECT_EQ(DEV_GrabShadingCorrection(handle, white, black, &buf, 1), 0);
    EXPECT_EQ(buf, -1);
    EXPECT_EQ(zqs_sim_frame_counter(), 0u);
    EXPECT_TRUE(released(white));
    EXPECT_TRUE(released(black));
}

// A mode-1 grab that fails before it reaches the black buffer keeps the black image from open:
// it is neither dropped (leaked) nor freed, and a later grab in another mode still uses it.
TEST_F(ShadingTest, FailureBeforeTheBlackBufferKeepsTheBlackImageFromOpen) {
    reference("sc_wimg.pgm", "line_1024.pgm");
    reference("sc_bimg.pgm", "line_1000.pgm");
    open();
    host_references(1024, 1024);
    ipl_sim_fail("IPL_GetPtr", -6, 1); // the white buffer's pixels
    EXPECT_EQ(thrown_by([&] { DEV_GrabShadingCorrection(handle, white, black, &buf, 1); }), -6);
    ASSERT_NE(dev.shading.black, nullptr);
    EXPECT_EQ(dev.shading.black[999], 10);
    EXPECT_EQ(dev.shading.white, nullptr);

    zqs_sim_journal_clear();
    EXPECT_EQ(DEV_GrabShadingCorrection(handle, white, 17, &buf, 0), 1);
    EXPECT_EQ(shading_calls(),
              std::vector<std::string>{"set_line_scan_shading(0,ptr,ptr,17,1000,1000,1)"});
    EXPECT_TRUE(released(white));
}

TEST_F(ShadingTest, FailuresAreThrownWithTheReferencesReleased) {
    open();
    host_references(1024, 1024);
    EXPECT_EQ(thrown_by([&] { DEV_GrabShadingCorrection(39999, white, black, &buf, 1); }),
              DEV_ERR_HANDLE);
    EXPECT_EQ(thrown_by([&] { DEV_GrabShadingCorrection(handle, -1, black, &buf, 1); }),
              DEV_ERR_NOT_A_BUFFER);
    EXPECT_EQ(thrown_by([&] { DEV_GrabShadingCorrection(handle, white, -1, &buf, 1); }),
              DEV_ERR_NOT_A_BUFFER);

    ipl_sim_fail("IPL_BufInquire", -8, 1); // the white buffer's size
    EXPECT_EQ(thrown_by([&] { DEV_GrabShadingCorrection(handle, white, black, &buf, 1); }), -8);
    EXPECT_EQ(IPL_GetErrorCode2(), -8);
    EXPECT_EQ(dev.shading.white, nullptr);
    EXPECT_TRUE(released(white));

    ipl_sim_fail("IPL_GetPtr", -6, 1);
    EXPECT_EQ(thrown_by([&] { DEV_GrabShadingCorrection(handle, white, black, &buf, 3); }), -6);
    EXPECT_EQ(dev.shading.white, nullptr);

    // A failed grab is reported with its own code even when a release fails after it.
    zqs_sim_fail("snap_async", -5, 1);
    ipl_sim_fail("IPL_ReleasePtr", -9, 1);
    EXPECT_EQ(thrown_by([&] { DEV_GrabShadingCorrection(handle, white, black, &buf, 1); }),
              DEV_ERR_SNAP);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_SNAP);
    EXPECT_EQ(dev.shading.white, nullptr);
    EXPECT_EQ(dev.shading.black, nullptr);
}

// The driver reads pitch x height bytes of each reference: images with fewer bits per pixel
// hold fewer bytes than that and are refused at open; nothing is handed over or kept.
TEST_F(ShadingTest, ReferencesSmallerThanTheDriverReadsAreRefused) {
    const struct {
        const char* what;
        int white_maxval, black_maxval;
    } cases[] = {
        {"1-bit black", 255, 1},
        {"4-bit white", 15, 255},
        {"both 1-bit", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, maxval] : {std::make_pair("sc_wimg.pgm", c.white_maxval),
                                           std::make_pair("sc_bimg.pgm", c.black_maxval)}) {
            const int bits = maxval == 1 ? 1 : maxval == 15 ? 4 : 8;
            write_text_file(path(name), "P5\n# reference\n1024 1\n" + std::to_string(maxval) +
                                            "\n" + std::string(1024 * bits / 8, '\x01'));
        }
        open();
        EXPECT_NE(handle, -1); // the open goes on
        EXPECT_EQ(shading_calls(), std::vector<std::string>{});
        EXPECT_EQ(dev.shading.white, nullptr);
        EXPECT_EQ(dev.shading.black, nullptr); // so no later shading grab hands one over either
        EXPECT_EQ(dev.shading.pitch, 0);
        close();
    }
}

} // namespace
