// Leak runs: open/grab/close cycles in every grab mode, and decodes of random scan lines, each
// leaving no buffer and (under valgrind or the sanitizer build's leak checker) no heap block
// behind.  KW_LEAK_CYCLES and KW_LEAK_DECODES set the counts (default 50 and 2,000, the short
// run of the test command); RELIABILITY.md gives the full run.
#include "device_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bk1d_interface.h"
#include "gs1_encoder.h"
#include "kw_device_caps.h"
#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

int count_from(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return fallback;
    const int value = std::atoi(text);
    return value > 0 ? value : fallback;
}

// One grab mode: the sensor, the settings file and the calls that select it.
struct Mode {
    const char* name;
    bool colour;
    bool line_scan;
    const char* settings; // empty: none, the open creates the file
    int control_150;      // 1: double-buffered capture
    int control_151;      // 1: white balance after each grab
    bool shading;         // grab with shading correction
};

const char timed[] = "## leak run\n\n[CAPTURE]\nTO_SNAP=1\nTOV_SEC=2\nTOV_USEC=500000\n";
const char line_scan[] =
    "## leak run\n\n[LINESCAN]\nSHADCORR=1\nSC_WIMG=sc_wimg.pgm\nSC_BIMG=sc_bimg.pgm\n"
    "[IMAGE]\nILEFT=0\nITOP=0\nIWIDTH=1024\nIHEIGHT=1\n[CAPTURE]\nTO_SNAP=0\n";

const Mode modes[] = {
    {"SnapAndWait", false, false, "", 0, 0, false},
    {"DoubleBuffered", false, false, "", 1, 0, false},
    {"SnapWithTimeOut", false, false, timed, 0, 0, false},
    {"ColourWhiteBalance", true, false, "", 0, 1, false},
    {"ColourDoubleBuffered", true, false, "", 1, 0, false},
    {"LineScanShading", false, true, line_scan, 0, 0, true},
};

void PrintTo(const Mode& mode, std::ostream* out) {
    *out << mode.name;
}

class CycleLeaks : public DeviceTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(CycleLeaks, OpenGrabCloseLeavesNothingBehind) {
    const Mode& mode = GetParam();
    if (mode.colour) config.colour = 1;
    if (mode.line_scan) {
        config.width = 1024;
        config.height = 1;
        config.sensor_type = ZQS_TYPE_LINESCAN;
        config.revision = 11014;
        const std::string line =
            read_text_file(std::string(KW_SOURCE_DIR) + "/tests/device/data/line_1024.pgm");
        write_text_file(path("sc_wimg.pgm"), line);
        write_text_file(path("sc_bimg.pgm"), line);
    }
    dev.grab.mode = DEV_GRAB_SNAP_AND_WAIT;
    dev.grab.white_balance_on = 0;
    long white = -1, black = -1;
    if (mode.shading) {
        ASSERT_EQ(ipl_sim_alloc_image(&white, 1024, 1, IPL_PIXEL_GREY8), 1);
        ASSERT_EQ(ipl_sim_alloc_image(&black, 1024, 1, IPL_PIXEL_GREY8), 1);
    }
    const int host_buffers = ipl_sim_buffer_count();

    const int cycles = count_from("KW_LEAK_CYCLES", 50);
    int grabs = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        if (*mode.settings != '\0') write_text_file(path("camera.ddc"), mode.settings);
        const long handle = open_device();
        ASSERT_GE(handle, HANDLE_BASE);
        const int device = static_cast<int>(handle);
        ASSERT_EQ(DEV_Control(device, DEV_CTL_GRAB_MODE, &mode.control_150), 1);
        ASSERT_EQ(DEV_Control(device, DEV_CTL_WHITE_BALANCE, &mode.control_151), 1);
        ASSERT_EQ(DEV_GetCapsList(device), 1);

        long buffer = -1;
        for (int grab = 0; grab < 3; ++grab, ++grabs) {
            if (mode.shading)
                ASSERT_EQ(DEV_GrabShadingCorrection(handle, white, black, &buffer, 1), 1);
            else
                ASSERT_EQ(DEV_Grab(handle, &buffer), 1);
        }
        ASSERT_NE(buffer, -1);
        const bool host_owned =
            buffer != dev.grab.capt_imgs[0].child && buffer != dev.grab.capt_imgs[1].child;
        ASSERT_EQ(DEV_Close(handle), 1);
        if (host_owned) {
            EXPECT_EQ(IPL_BufFree(buffer), 1);
        }
        // Closed, the device holds no buffer of its own.
        ASSERT_EQ(ipl_sim_buffer_count(), host_buffers);
    }
    if (mode.shading) {
        EXPECT_EQ(IPL_BufFree(white), 1);
        EXPECT_EQ(IPL_BufFree(black), 1);
    }
    EXPECT_EQ(ipl_sim_buffer_count(), 0);
    std::printf("[ leaks    ] %s: %d open/grab/close cycles, %d grabs\n", mode.name, cycles, grabs);
}

INSTANTIATE_TEST_SUITE_P(EveryGrabMode, CycleLeaks, ::testing::ValuesIn(modes),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param.name);
                         });

// Decodes of random lines: clean symbols, symbols with jittered or reversed edges, damaged
// symbols and edge lists of random numbers, with every check-character flag and both
// callbacks.
TEST(DecodeLeaks, RandomLinesLeaveNothingBehind) {
    const int decodes = count_from("KW_LEAK_DECODES", 2000);
    const unsigned seed = 20240611u;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    decoder_1d_interface* decoder = new_server_interface(0);
    ASSERT_NE(decoder, nullptr);
    static std::vector<double> supplied;
    auto give = [](bk1d_result& result, int) {
        result.edges = supplied;
        return true;
    };
    auto grade = [](bk1d_result& result) {
        result.quality_pass_1 = result.quality_pass_2 = result.quality_pass_3 = true;
        result.quality_grade_1 = result.quality_grade_2 = 4;
        result.quality_grade_3 = result.quality_grade_4 = 3;
    };

    int read = 0, clean = 0, thrown = 0;
    for (int i = 0; i < decodes; ++i) {
        const int kind = i % 5;
        std::vector<double> edges;
        if (kind < 4) {
            const gs1::Symbol symbol = gs1::random_symbol(rng, 12);
            std::vector<char> widths = gs1::widths(symbol.values);
            if (kind == 3)
                widths[std::uniform_int_distribution<size_t>(0, widths.size() - 1)(rng)] ^= 3;
            edges = gs1::edges(widths, 2.0 + (i % 7), 10.0, kind == 1 ? 0.4 : 0.0, rng);
            if (kind == 2) std::reverse(edges.begin(), edges.end());
            if (kind < 3) ++clean;
        } else {
            edges.resize(std::uniform_int_distribution<int>(0, 90)(rng));
            for (double& edge : edges) edge = std::uniform_real_distribution<double>(-50, 500)(rng);
        }
        bk1d_result result;
        const bool through_callback = i % 3 == 0;
        if (through_callback)
            supplied = edges;
        else
            result.edges = edges;
        try {
            read +=
                decoder->decode(result, static_cast<BK1D_CHECKSUMFLAGS>(i % 3),
                                through_callback ? +give : nullptr, 0, i % 2 ? +grade : nullptr);
        } catch (const std::out_of_range&) {
            ++thrown; // a verified check text longer than the text: the host's to catch
        }
    }
    delete_server_interface(0, decoder);
    // The clean lines (three in five: exact, jittered, reversed) are all read.
    EXPECT_GE(read, clean);
    std::printf("[ leaks    ] %d decodes of random lines, %d read, %d passed an exception on\n",
                decodes, read, thrown);
}

} // namespace
