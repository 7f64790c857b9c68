// Simulated sensor driver: snaps, waits, time-outs, capture positions and frame contents.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/time.h>
#include <vector>

#include "kw_ipl.h"
#include "zqs_sim.h"
#include "zqsensor.h"

namespace {

// A small window with a known pitch, so that the memory is easy to check.
class ZqsSnap : public ::testing::Test {
protected:
    // The pitch exceeds the width, leaving 16 bytes between lines that no capture may touch. One
    // image takes 80 * 4 = 320 bytes.
    static constexpr int width = 64;
    static constexpr int height = 4;
    static constexpr int pitch = 80;

    void SetUp() override {
        zqs_sim_reset();
        zqs_sim_default_config(&config);
    }
    void TearDown() override { zqs_sim_reset(); }

    // Window and pitch come after init_zqsensor, which sets both to defaults. A reset frees the
    // image memory, so init must run again after one to fetch a valid address.
    void init() {
        zqs_sim_configure(&config);
        ASSERT_EQ(init_zqsensor(), 0);
        const int window[4] = {0, 0, width, height};
        ASSERT_EQ(set_window_size(ZQS_WIN_NORMAL, window), 0);
        ASSERT_EQ(set_usr_buffer_pitch(pitch), 0);
        memory = zqs_sim_memory();
        ASSERT_NE(memory, nullptr);
    }

    // The position is a column and a row of the image memory, counted in lines of the current
    // pitch. It stays in force for later captures until it is changed.
    void capture_at(int x, int y) {
        const int pos[2] = {x, y};
        ASSERT_EQ(set_capture_pos(pos), 0);
    }

    // Whether the window at row `y` of the memory holds the test pattern of `frame`.
    bool holds_pattern(int y, unsigned frame) const {
        // Pixels are column + row + frame, cut to a byte: column 63 of row 3 in frame 2 is 68.
        // Neighbouring frames differ at every pixel, so an old image cannot pass for a new one.
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                if (memory[(y + row) * pitch + col] != ((col + row + frame) & 255u)) return false;
        return true;
    }

    // Takes an offset and a length in bytes. It relies on the image memory being zero after
    // initialising, and cannot notice a written pixel whose value is itself 0.
    bool untouched(long from, long count) const {
        for (long i = from; i < from + count; ++i)
            if (memory[i] != 0) return false;
        return true;
    }

    zqs_sim_config config;
    unsigned char* memory = nullptr;
};

TEST_F(ZqsSnap, ImmediateSnapsTakeAnImage) {
    // Waits of -2 and 0 outlast the delay of 500, so neither acts as a limit. A positive wait is a
    // limit in milliseconds, and one equal to the delay is still long enough.
    struct Case {
        int wait, delay;
    } cases[] = {{-2, 500}, {0, 500}, {100, 100}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wait << " " << c.delay);
        zqs_sim_reset();
        // The reset has freed the memory of the previous case, so this also renews the pointer
        // that holds_pattern reads.
        init();
        zqs_sim_delay_snap(c.delay);
        EXPECT_EQ(snap_async(c.wait, 0), 0);
        EXPECT_EQ(zqs_sim_frame_counter(), 1u);
        EXPECT_TRUE(holds_pattern(0, 0));
    }
}

TEST_F(ZqsSnap, SnapShorterThanTheDelayTimesOutAndWritesNothing) {
    init();
    zqs_sim_delay_snap(101);
    EXPECT_EQ(snap_async(100, 0), ZQS_TIMEOUT);
    EXPECT_EQ(zqs_sim_frame_counter(), 0u);
    EXPECT_TRUE(untouched(0, zqs_sim_memory_size()));
    // A snap that times out leaves no capture pending, unlike a wait that times out.
    EXPECT_LT(wait_for_image(nullptr, 0), 0); // nothing was started
}

TEST_F(ZqsSnap, PatternCountsFramesAndStaysInsideTheWindow) {
    init();
    for (unsigned frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(snap_async(-2, 0), 0);
        EXPECT_TRUE(holds_pattern(0, frame)) << frame;
    }
    EXPECT_EQ(zqs_sim_frame_counter(), 3u);
    // Checks the 16 bytes after each line, then everything from byte 320 to the end of the memory.
    for (int row = 0; row < height; ++row)
        EXPECT_TRUE(untouched(row * pitch + width, pitch - width)) << row;
    EXPECT_TRUE(untouched(height * pitch, zqs_sim_memory_size() - height * pitch));
}

TEST_F(ZqsSnap, StartedCaptureIsTakenByTheWait) {
    init();
    // With -1 the snap only starts a capture; the pixels are written and the frame is counted when
    // the wait takes it.
    ASSERT_EQ(snap_async(-1, 0), 0);
    EXPECT_EQ(zqs_sim_frame_counter(), 0u);
    EXPECT_GE(wait_for_image(nullptr, 0), 0);
    EXPECT_EQ(zqs_sim_frame_counter(), 1u);
    EXPECT_TRUE(holds_pattern(0, 0));
    EXPECT_LT(wait_for_image(nullptr, 0), 0); // taken already
}

TEST_F(ZqsSnap, WaitShorterThanTheDelayTimesOutAndKeepsTheCapture) {
    init();
    zqs_sim_delay_snap(3000);
    ASSERT_EQ(snap_async(-1, 0), 0);
    // One microsecond short of the 3000 ms delay. The capture stays pending after the time-out, so
    // the second wait, with exactly 3 seconds, can still take it.
    struct timeval short_limit = {2, 999999};
    EXPECT_EQ(wait_for_image(&short_limit, 0), ZQS_TIMEOUT);
    EXPECT_EQ(zqs_sim_frame_counter(), 0u);
    struct timeval enough = {3, 0};
    EXPECT_GE(wait_for_image(&enough, 0), 0);
    EXPECT_EQ(zqs_sim_frame_counter(), 1u);
}

TEST_F(ZqsSnap, WaitWithoutLimitOutlastsAnyDelay) {
    init();
    zqs_sim_delay_snap(1000000);
    ASSERT_EQ(snap_async(-1, 0), 0);
    EXPECT_GE(wait_for_image(nullptr, 0), 0);
    EXPECT_EQ(zqs_sim_frame_counter(), 1u);
}

TEST_F(ZqsSnap, AbortDropsTheStartedCapture) {
    init();
    ASSERT_EQ(snap_async(-1, 0), 0);
    // The abort itself succeeds, but the dropped capture is neither counted nor available to a
    // later wait.
    EXPECT_EQ(abort_async_snap(1), 0);
    EXPECT_LT(wait_for_image(nullptr, 0), 0);
    EXPECT_EQ(zqs_sim_frame_counter(), 0u);
}

TEST_F(ZqsSnap, DoubleCaptureFillsBothImagesInTurn) {
    init();
    const long image = static_cast<long>(pitch) * height;
    // The first capture goes to image 0; the position for the next one is set while it runs.
    capture_at(0, 0);
    ASSERT_EQ(snap_async(-1, 0), 0);
    // A capture keeps the position it was started with, so moving to row 4 now must not divert the
    // one in progress. That lets a caller prepare the second image while the first is being taken.
    capture_at(0, height);
    ASSERT_GE(wait_for_image(nullptr, 0), 0);
    EXPECT_TRUE(holds_pattern(0, 0));
    // The second image, bytes 320 to 639, must still be empty, or the first capture went to the
    // new position.
    EXPECT_TRUE(untouched(image, image));
    ASSERT_EQ(snap_async(-1, 0), 0);
    ASSERT_GE(wait_for_image(nullptr, 0), 0);
    EXPECT_TRUE(holds_pattern(height, 1));
    EXPECT_TRUE(holds_pattern(0, 0));
}

TEST_F(ZqsSnap, CapturePositionOutsideTheMemoryWritesOnlyWhatFits) {
    init();
    const long size = zqs_sim_memory_size();
    // Only the window's first row fits on the last line of the memory; rows 1 to 3 would lie
    // beyond the end and must be dropped.
    const long last_row = size / pitch - 1;
    capture_at(0, static_cast<int>(last_row));
    ASSERT_EQ(snap_async(-2, 0), 0);
    for (int col = 0; col < width; ++col) EXPECT_EQ(memory[last_row * pitch + col], col & 255);
    // Row 1 << 30 times a pitch of 80 does not fit in 32 bits, so the offset needs wider
    // arithmetic to be recognised as outside. No pixel is written, yet the snap succeeds and
    // counts as frame 1.
    capture_at(-10, 1 << 30);
    EXPECT_EQ(snap_async(-2, 0), 0);
    // Shifted left by 32, the window loses its first 32 columns and column 32 lands on byte 0: 32
    // + 0 + 2 = 34.
    capture_at(-(width / 2), 0);
    ASSERT_EQ(snap_async(-2, 0), 0);
    EXPECT_EQ(memory[0], (width / 2 + 2) & 255); // column width/2 of frame 2
    EXPECT_EQ(zqs_sim_frame_counter(), 3u);
}

TEST_F(ZqsSnap, FrameFillOffWritesNoPixels) {
    init();
    zqs_sim_set_frame_fill(0);
    ASSERT_EQ(snap_async(-2, 0), 0);
    // The frame is counted although nothing is written, so the next image carries the pattern of
    // frame 1.
    EXPECT_EQ(zqs_sim_frame_counter(), 1u);
    EXPECT_TRUE(untouched(0, zqs_sim_memory_size()));
    zqs_sim_set_frame_fill(1);
    ASSERT_EQ(snap_async(-2, 0), 0);
    EXPECT_TRUE(holds_pattern(0, 1));
}

TEST_F(ZqsSnap, SceneIsCopiedAndTiledIntoTheWindow) {
    init();
    const unsigned char scene[2 * 3] = {10, 20, 30, 40, 50, 60}; // 3 wide, 2 high
    zqs_sim_set_scene(scene, 3, 2);
    ASSERT_EQ(snap_async(-2, 0), 0);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            ASSERT_EQ(memory[row * pitch + col], scene[(row % 2) * 3 + col % 3])
                << row << "," << col;
    EXPECT_TRUE(untouched(width, pitch - width));
    // A null scene brings the test pattern back. Frames taken from a scene are counted too, so it
    // resumes at frame 1.
    zqs_sim_set_scene(nullptr, 0, 0);
    ASSERT_EQ(snap_async(-2, 0), 0);
    EXPECT_TRUE(holds_pattern(0, 1));
}

TEST_F(ZqsSnap, SceneIsCopiedWhenSet) {
    init();
    std::vector<unsigned char> scene(4, 77);
    zqs_sim_set_scene(scene.data(), 2, 2);
    // Changes the caller's buffer after it was handed over; a driver that kept the pointer would
    // deliver 1 instead of 77.
    scene.assign(4, 1);
    ASSERT_EQ(snap_async(-2, 0), 0);
    EXPECT_EQ(memory[0], 77);
}

// A grey-world balance needs channels of clearly different levels on a colour sensor.
TEST_F(ZqsSnap, ColourPatternHasDistinctBayerChannels) {
    // Must precede init, since a configuration takes effect when the driver is initialised.
    config.colour = 1;
    init();
    ASSERT_EQ(snap_async(-2, 0), 0);
    double sum[4] = {0, 0, 0, 0}; // by (row & 1) * 2 + (col & 1)
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            sum[(row & 1) * 2 + (col & 1)] += memory[row * pitch + col];
    // The cell is RGGB, so index 0 is red, 1 and 2 are green and 3 is blue. The factor 1.2 demands
    // a clear gap, while the two greens may differ by a tenth.
    EXPECT_LT(sum[0] * 1.2, sum[3]); // red well below blue
    EXPECT_LT(sum[3] * 1.2, sum[1]); // blue well below green
    EXPECT_NEAR(sum[1], sum[2], sum[1] * 0.1);
}

TEST_F(ZqsSnap, ColourPatternGivesAGreyWorldBalanceSomethingToDo) {
    config.colour = 1;
    init();
    ASSERT_EQ(set_usr_buffer_pitch(width), 0); // the buffer below spans whole lines
    ASSERT_EQ(snap_async(-2, 0), 0);
    IPL_BUFATTR attr = {-1, 2097152, memory};
    long buf = -1;
    ASSERT_EQ(IPL_BufAlloc2D(&buf, width, height, 2, IPL_PIXEL_BAYER8, &attr), 1);
    // The parity is left at its default, RGGB, which matches the layout of the driver's colour
    // pattern.
    ASSERT_EQ(IPL_BufWhiteBalance(buf), 1);
    double red = 0, green = 0, blue = 0;
    ASSERT_EQ(IPL_BufInquire(buf, IPL_BUF_RED_GAIN, &red), 1);
    ASSERT_EQ(IPL_BufInquire(buf, IPL_BUF_GREEN_GAIN, &green), 1);
    ASSERT_EQ(IPL_BufInquire(buf, IPL_BUF_BLUE_GAIN, &blue), 1);
    // A gain is the green mean divided by the channel's mean, so the darkest channel, red, gets
    // the largest. Bounds are used instead of exact values so that the pattern's levels may change
    // a little.
    EXPECT_GT(red, 1.5);
    EXPECT_GT(blue, 1.2);
    EXPECT_LT(blue, red);
    EXPECT_DOUBLE_EQ(green, 1.0);
    // Freed while the driver's memory still exists; the reset in TearDown releases the memory that
    // this buffer was given.
    EXPECT_EQ(IPL_BufFree(buf), 1);
}

} // namespace
