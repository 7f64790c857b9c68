// Simulated sensor driver: configuration, info, image memory, window and line pitch.
#include <gtest/gtest.h>

#include "zqs_sim.h"
#include "zqsensor.h"

namespace {

// Checks what the simulated driver keeps between calls: its configuration, image memory, window,
// pitch and switches. A test edits the default configuration, hands it over with init, then
// compares the driver's answers with values worked out by hand. The order matters, because the
// memory is sized and the window and pitch are given their defaults when the driver is
// initialised. Tests that loop over cases reset first, so that each case begins with an
// uninitialised driver.
class ZqsSensor : public ::testing::Test {
protected:
    void SetUp() override {
        zqs_sim_reset();
        zqs_sim_default_config(&config);
    }
    void TearDown() override { zqs_sim_reset(); }

    void init(const zqs_sim_config& c) {
        zqs_sim_configure(&c);
        ASSERT_GE(init_zqsensor(), 0);
    }

    // Filled with the defaults before each test. Loops reuse it without refilling, so a case must
    // set every field in which the cases differ.
    zqs_sim_config config;
};

TEST_F(ZqsSensor, InfoAnswersFromTheConfigurationEvenBeforeInit) {
    config.width = 1280;
    config.height = 1024;
    config.sensor_type = 32;
    config.revision = 11014;
    config.colour = 1;
    zqs_sim_configure(&config);
    EXPECT_EQ(get_info(ZQS_INFO_WIDTH, 0), 1280);
    EXPECT_EQ(get_info(ZQS_INFO_HEIGHT, 0), 1024);
    EXPECT_EQ(get_info(ZQS_INFO_REVISION, 0), 11014);
    EXPECT_EQ(get_info(ZQS_INFO_COLOUR, 0), 1);
    EXPECT_EQ(get_info(2, 0), 0);
    EXPECT_EQ(GetSensorType(), 32);
    // Asking for information or the sensor type must not initialise the driver as a side effect.
    EXPECT_EQ(zqs_sim_initialised(), 0);
}

TEST_F(ZqsSensor, DefaultConfigurationIsAGreyVgaSensor) {
    // No configuration is handed over here, so these are the values that a reset by itself leaves
    // in force.
    EXPECT_EQ(get_info(ZQS_INFO_WIDTH, 0), 640);
    EXPECT_EQ(get_info(ZQS_INFO_HEIGHT, 0), 480);
    EXPECT_EQ(get_info(ZQS_INFO_REVISION, 0), 2000);
    EXPECT_EQ(get_info(ZQS_INFO_COLOUR, 0), 0);
    EXPECT_EQ(GetSensorType(), 2);
}

TEST_F(ZqsSensor, ConfigurationChangesTakeEffectAtTheNextInit) {
    init(config);
    zqs_sim_config wide = config;
    wide.width = 2048;
    zqs_sim_configure(&wide);
    // While the driver is initialised it goes on answering from the configuration it started with;
    // the new width appears after the shutdown and restart below.
    EXPECT_EQ(get_info(ZQS_INFO_WIDTH, 0), 640);
    ASSERT_EQ(terminate_zqsensor(), 0);
    ASSERT_EQ(init_zqsensor(), 0);
    EXPECT_EQ(get_info(ZQS_INFO_WIDTH, 0), 2048);
}

TEST_F(ZqsSensor, NoMemoryAndNoSnapBeforeInit) {
    EXPECT_EQ(get_buffer_ptr(), nullptr);
    EXPECT_EQ(zqs_sim_memory_size(), 0);
    EXPECT_LT(snap_async(-2, 0), 0);
    EXPECT_LT(snap_async(-1, 0), 0);
    EXPECT_EQ(zqs_sim_frame_counter(), 0u);
    // Unlike the snaps, get_handle does not need an initialised driver.
    EXPECT_GE(get_handle(0), 0);
}

// The size is line length x rows x 2. A line is the sensor width but at least 4096 bytes, and the
// rows are the sensor height, or max_lines for a sensor one row high. So 2048 x 1 with max_lines
// 512 needs 4096 * 512 * 2 = 4194304 bytes.
TEST_F(ZqsSensor, MemoryHoldsTwoCaptureImagesOfTheLargestWindow) {
    struct Case {
        int width, height, max_lines;
        long size;
    } cases[] = {
        {640, 480, 1024, 4096L * 480 * 2},  // narrow sensor: lines of 4096 bytes
        {5000, 100, 1024, 5000L * 100 * 2}, // wider than 4096: lines of the sensor width
        {2048, 1, 512, 4096L * 512 * 2},    // line scan: max_lines rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        zqs_sim_reset();
        config.width = c.width;
        config.height = c.height;
        config.max_lines = c.max_lines;
        init(config);
        EXPECT_EQ(zqs_sim_memory_size(), c.size);
        EXPECT_NE(get_buffer_ptr(), nullptr);
        EXPECT_EQ(get_buffer_ptr(), zqs_sim_memory());
        EXPECT_EQ(zqs_sim_initialised(), 1);
    }
}

TEST_F(ZqsSensor, TerminateFreesTheMemory) {
    init(config);
    ASSERT_EQ(terminate_zqsensor(), 0);
    EXPECT_EQ(zqs_sim_initialised(), 0);
    EXPECT_EQ(get_buffer_ptr(), nullptr);
    EXPECT_EQ(zqs_sim_memory_size(), 0);
    EXPECT_LT(snap_async(-2, 0), 0);
}

TEST_F(ZqsSensor, NonsenseConfigurationIsRefusedAtInit) {
    zqs_sim_config bad[3] = {config, config, config};
    bad[0].width = 0;
    bad[1].height = -5;
    // For a sensor one row high, max_lines supplies the number of rows, so a zero there would
    // leave the image memory empty.
    bad[2].height = 1;
    bad[2].max_lines = 0;
    for (const zqs_sim_config& c : bad) {
        zqs_sim_reset();
        zqs_sim_configure(&c);
        EXPECT_LT(init_zqsensor(), 0);
        EXPECT_EQ(zqs_sim_initialised(), 0);
        EXPECT_EQ(get_buffer_ptr(), nullptr);
    }
}

TEST_F(ZqsSensor, ResetForgetsEverything) {
    init(config);
    ASSERT_EQ(snap_async(-2, 0), 0);
    // An injection that never runs out, so set_flash can succeed further down only if the reset
    // removed it.
    zqs_sim_fail("set_flash", -3, -1);
    zqs_sim_set_switch(9);
    ASSERT_EQ(write_io(5), 0);
    zqs_sim_reset();
    EXPECT_EQ(zqs_sim_initialised(), 0);
    EXPECT_EQ(zqs_sim_memory(), nullptr);
    EXPECT_EQ(zqs_sim_frame_counter(), 0u);
    EXPECT_EQ(zqs_sim_journal_size(), 0);
    EXPECT_EQ(zqs_sim_outputs(), 0);
    EXPECT_EQ(set_flash(1), 0);
    // Starts non-zero, so a 0 afterwards shows that the read stored the cleared switch and not
    // that it left the variable alone.
    unsigned char state = 1;
    EXPECT_EQ(read_switch(&state), 0);
    EXPECT_EQ(state, 0);
}

TEST_F(ZqsSensor, DefaultWindowIsTheWholeSensor) {
    struct Case {
        int width, height;
    } cases[] = {{1280, 1024}, {2048, 1}};
    for (const Case& c : cases) {
        zqs_sim_reset();
        config.width = c.width;
        config.height = c.height;
        init(config);
        // Filled with values no window can have, so an element the call leaves unwritten is
        // noticed.
        int window[4] = {-1, -1, -1, -1};
        ASSERT_EQ(get_window_size(0, window), 0);
        EXPECT_EQ(window[0], 0);
        EXPECT_EQ(window[1], 0);
        EXPECT_EQ(window[2], c.width);
        // A line-scan sensor starts with a window of one line, although windows of up to max_lines
        // lines are accepted there.
        EXPECT_EQ(window[3], c.height);
    }
}

// Offset plus size may equal the limit but not pass it: 100 + 540 = 640 fits, 577 + 64 = 641 does
// not, and 417 + 64 = 481 exceeds 480 rows. For line scan the limit is max_lines, so 999 + 1 =
// 1000 fits. In the last case 1 + 2147483647 does not fit an int, so a bounds check that adds the
// two as ints could wrongly accept it.
TEST_F(ZqsSensor, WindowsOutsideTheSensorAreRefused) {
    struct Case {
        int height; // 1: line scan with max_lines 1000
        int window[4];
        bool accepted;
    } cases[] = {
        {480, {0, 0, 640, 480}, true},       {480, {100, 80, 540, 400}, true},
        {480, {-1, 0, 64, 64}, false},       {480, {0, -1, 64, 64}, false},
        {480, {0, 0, 0, 64}, false},         {480, {0, 0, 64, 0}, false},
        {480, {577, 0, 64, 64}, false},      {480, {0, 417, 64, 64}, false},
        {480, {0, 0, 641, 480}, false},      {1, {0, 0, 640, 1000}, true},
        {1, {0, 0, 640, 1001}, false},       {1, {0, 999, 640, 1}, true},
        {480, {1, 0, 2147483647, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << ": " << c.window[0] << "," << c.window[1]
                                        << "," << c.window[2] << "," << c.window[3]);
        zqs_sim_reset();
        config.height = c.height;
        config.max_lines = 1000;
        init(config);
        int before[4];
        ASSERT_EQ(get_window_size(0, before), 0);
        int result = set_window_size(ZQS_WIN_NORMAL, c.window);
        int after[4];
        ASSERT_EQ(get_window_size(0, after), 0);
        // A refused window must leave the earlier one fully in force, not merely report an error.
        const int* expected = c.accepted ? c.window : before;
        EXPECT_EQ(result >= 0, c.accepted);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], expected[i]) << i;
        int last[4];
        // The simulator remembers the window last asked for even when it was refused, so this
        // compares with the request and not with the window in force.
        EXPECT_EQ(zqs_sim_last_window(last), ZQS_WIN_NORMAL);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(last[i], c.window[i]) << i;
    }
}

TEST_F(ZqsSensor, LastWindowKeepsTheMode) {
    init(config);
    int none[4];
    // Initialising sets a default window but does not count as a request, so there is no mode to
    // report yet.
    EXPECT_EQ(zqs_sim_last_window(none), -1);
    const int half[4] = {0, 0, 320, 240};
    ASSERT_EQ(set_window_size(ZQS_WIN_QVGA, half), 0);
    int last[4];
    EXPECT_EQ(zqs_sim_last_window(last), ZQS_WIN_QVGA);
    EXPECT_EQ(last[2], 320);
    // An unknown mode is refused although the window itself would fit.
    EXPECT_LT(set_window_size(7, half), 0);
}

// A request is rounded up to a multiple of align: 641 with align 16 becomes 41 * 16 = 656. A fixed
// pitch overrides the request, even above the usual limit, which is 4096 or the sensor width if
// that is larger. Zero, negative and too large requests are refused and leave the pitch at the
// sensor width set on initialising. A pitch below the sensor width, such as 100, is accepted.
TEST_F(ZqsSensor, PitchFollowsTheDriverPolicy) {
    struct Case {
        int width, align, fixed, request;
        int result_sign; // 0 accepted, -1 refused
        int pitch;       // pitch in force afterwards
    } cases[] = {
        {640, 1, 0, 640, 0, 640},   {640, 1, 0, 100, 0, 100},     {640, 16, 0, 641, 0, 656},
        {640, 16, 0, 640, 0, 640},  {640, 1, 8192, 640, 0, 8192}, {640, 1, 0, 4096, 0, 4096},
        {640, 1, 0, 4097, -1, 640}, {5000, 1, 0, 5000, 0, 5000},  {5000, 1, 0, 5001, -1, 5000},
        {640, 1, 0, 0, -1, 640},    {640, 8, 0, -8, -1, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "/" << c.align << "/" << c.fixed << ": " << c.request);
        zqs_sim_reset();
        config.width = c.width;
        config.pitch_align = c.align;
        config.fixed_pitch = c.fixed;
        init(config);
        int result = set_usr_buffer_pitch(c.request);
        // Reduces the result to its sign, since the table does not fix which negative value a
        // refusal returns.
        EXPECT_EQ(result < 0 ? -1 : 0, c.result_sign);
        EXPECT_EQ(get_buffer_pitch(), c.pitch);
    }
}

TEST_F(ZqsSensor, OutputsAndSwitch) {
    init(config);
    ASSERT_EQ(write_io(0xA5), 0);
    EXPECT_EQ(zqs_sim_outputs(), 0xA5);
    zqs_sim_set_switch(0x3C);
    unsigned char state = 0;
    ASSERT_EQ(read_switch(&state), 0);
    EXPECT_EQ(state, 0x3C);
}

TEST_F(ZqsSensor, OptionalFeaturesAnswerZeroByDefault) {
    init(config);
    EXPECT_EQ(rle_init(), 0);
    EXPECT_EQ(video_out_available(), 0);
    EXPECT_EQ(enable_video_out(1), 0);
}

} // namespace
