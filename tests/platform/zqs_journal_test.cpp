// Simulated sensor driver: the journal of driver calls and injected failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/time.h>
#include <vector>

#include "zqs_sim.h"
#include "zqsensor.h"

namespace {

// Runs the driver's calls against the simulator and checks two side channels: the journal, which
// records a call as text with its arguments, and injected results, which replace what a named call
// would return. A table of calls with their expected texts drives the broad tests, so a new driver
// call is covered by adding a row. The fixture starts from an initialised driver with an empty
// journal. This constant is the injected result, chosen to differ from what the table's calls
// return normally.
constexpr int injected = -77;

// The name must match the one the simulator looks up for an injected result, and run must always
// pass the same arguments, because text spells them out.
struct DriverCall {
    const char* name;
    std::function<int()> run;
    const char* text; // journal text of the call
};

// Passed to both window calls, and get_window_size writes into it. It keeps these values because
// they are also the default window; with others, a later journal text could differ from the table.
int window[4] = {0, 0, 640, 480};
int pos[2] = {0, 480};
unsigned char byte = 0;
unsigned char white[4] = {0, 0, 0, 0};
// Seconds and microseconds, journaled in that order as {3,250}.
struct timeval limit = {3, 250};

// Every driver call, with the journal text that it leaves.
const std::vector<DriverCall>& driver_calls() {
    // Built once, on first use. The lambdas capture nothing and reach the variables above
    // directly, so they can be run repeatedly. The rows run in this order in the first test, where
    // each expected entry must match by position.
    static const std::vector<DriverCall> calls = {
        {"init_zqsensor", [] { return init_zqsensor(); }, "init_zqsensor()"},
        {"terminate_zqsensor", [] { return terminate_zqsensor(); }, "terminate_zqsensor()"},
        {"get_handle", [] { return get_handle(0); }, "get_handle(0)"},
        {"get_info", [] { return get_info(13, 0); }, "get_info(13,0)"},
        {"GetSensorType", [] { return GetSensorType(); }, "GetSensorType()"},
        {"set_window_size", [] { return set_window_size(0, window); },
         "set_window_size(0,[0,0,640,480])"},
        {"get_window_size", [] { return get_window_size(0, window); }, "get_window_size(0,ptr)"},
        {"set_usr_buffer_pitch", [] { return set_usr_buffer_pitch(640); },
         "set_usr_buffer_pitch(640)"},
        {"get_buffer_pitch", [] { return get_buffer_pitch(); }, "get_buffer_pitch()"},
        // a failed get_buffer_ptr answers null
        {"get_buffer_ptr", [] { return get_buffer_ptr() ? 0 : injected; }, "get_buffer_ptr()"},
        {"set_capture_pos", [] { return set_capture_pos(pos); }, "set_capture_pos([0,480])"},
        {"set_display_pos", [] { return set_display_pos(pos); }, "set_display_pos([0,480])"},
        {"set_binning", [] { return set_binning(1, 2, 3, 1); }, "set_binning(1,2,3,1)"},
        {"set_expose_gain", [] { return set_expose_gain(10000, 12, -3); },
         "set_expose_gain(10000,12,-3)"},
        {"set_expose_mode", [] { return set_expose_mode(1, 0); }, "set_expose_mode(1,0)"},
        {"set_trigger", [] { return set_trigger(2, 1); }, "set_trigger(2,1)"},
        {"set_offset", [] { return set_offset(524288); }, "set_offset(524288)"},
        {"set_input_threshold", [] { return set_input_threshold(128); },
         "set_input_threshold(128)"},
        {"set_sensor_clock", [] { return set_sensor_clock(1); }, "set_sensor_clock(1)"},
        {"set_data_clip", [] { return set_data_clip(0); }, "set_data_clip(0)"},
        {"set_flash", [] { return set_flash(1); }, "set_flash(1)"},
        {"set_leds", [] { return set_leds(7); }, "set_leds(7)"},
        {"write_io", [] { return write_io(255); }, "write_io(255)"},
        {"read_switch", [] { return read_switch(&byte); }, "read_switch(ptr)"},
        {"set_framedelay", [] { return set_framedelay(5, 1); }, "set_framedelay(5,1)"},
        {"set_linedelay", [] { return set_linedelay(6, 1); }, "set_linedelay(6,1)"},
        {"set_skip_pixels", [] { return set_skip_pixels(1, 1); }, "set_skip_pixels(1,1)"},
        {"set_linetrigger", [] { return set_linetrigger(1, 4, 1); }, "set_linetrigger(1,4,1)"},
        {"set_linetrigger_fast_input", [] { return set_linetrigger_fast_input(1); },
         "set_linetrigger_fast_input(1)"},
        {"set_line_scan_shading",
         [] { return set_line_scan_shading(1, white, nullptr, -1, 1000, 1000, 1); },
         "set_line_scan_shading(1,ptr,null,-1,1000,1000,1)"},
        {"snap_async", [] { return snap_async(-2, 0); }, "snap_async(-2,0)"},
        {"wait_for_image", [] { return wait_for_image(&limit, 0); }, "wait_for_image({3,250},0)"},
        {"abort_async_snap", [] { return abort_async_snap(1); }, "abort_async_snap(1)"},
        {"rle_init", [] { return rle_init(); }, "rle_init()"},
        {"video_out_available", [] { return video_out_available(); }, "video_out_available()"},
        {"enable_video_out", [] { return enable_video_out(2); }, "enable_video_out(2)"},
    };
    return calls;
}

class ZqsJournal : public ::testing::Test {
protected:
    void SetUp() override {
        zqs_sim_reset();
        ASSERT_EQ(init_zqsensor(), 0);
        // Initialising is itself journaled, so the journal is emptied afterwards; otherwise every
        // expected list would have to begin with init_zqsensor().
        zqs_sim_journal_clear();
    }
    void TearDown() override { zqs_sim_reset(); }

    // Copies the entries, oldest first, into strings, so that the result does not depend on the
    // journal's storage when further calls are made.
    static std::vector<std::string> journal() {
        std::vector<std::string> calls;
        for (int i = 0; i < zqs_sim_journal_size(); ++i) calls.push_back(zqs_sim_journal_entry(i));
        return calls;
    }
};

TEST_F(ZqsJournal, EveryCallIsJournaledWithItsArguments) {
    std::vector<std::string> expected;
    for (const DriverCall& call : driver_calls()) {
        // The result is ignored on purpose: wait_for_image fails here because the snap before it
        // has already finished, yet it must still leave its entry.
        call.run();
        expected.push_back(call.text);
    }
    EXPECT_EQ(journal(), expected);
}

TEST_F(ZqsJournal, NullArgumentsAndAbsentLimit) {
    // A refused call is journaled all the same, with null in place of the values that cannot be
    // read.
    EXPECT_LT(set_window_size(0, nullptr), 0);
    EXPECT_LT(get_window_size(0, nullptr), 0);
    EXPECT_LT(set_capture_pos(nullptr), 0);
    // Starts a capture without waiting, so that the wait below has one to take. A null limit there
    // means waiting without a limit.
    ASSERT_EQ(snap_async(-1, 0), 0);
    EXPECT_GE(wait_for_image(nullptr, 0), 0);
    // A position outside the image memory is accepted when set, and its negative coordinate is
    // journaled as given.
    const int far[2] = {-3, 65528};
    EXPECT_EQ(set_capture_pos(far), 0);
    const std::vector<std::string> expected = {
        "set_window_size(0,null)", "get_window_size(0,null)", "set_capture_pos(null)",
        "snap_async(-1,0)",        "wait_for_image(null,0)",  "set_capture_pos([-3,65528])"};
    EXPECT_EQ(journal(), expected);
}

TEST_F(ZqsJournal, EntriesOutOfRangeAndClear) {
    ASSERT_EQ(set_flash(0), 0);
    EXPECT_EQ(zqs_sim_journal_size(), 1);
    // With one entry, index 1 is just past the end; like a negative index it yields null instead
    // of reading outside the journal.
    EXPECT_EQ(zqs_sim_journal_entry(1), nullptr);
    EXPECT_EQ(zqs_sim_journal_entry(-1), nullptr);
    EXPECT_STREQ(zqs_sim_last_call("set_flash"), "set_flash(0)");
    ASSERT_EQ(set_flash(1), 0);
    // With two set_flash entries the later one is returned, so the search favours the newest.
    EXPECT_STREQ(zqs_sim_last_call("set_flash"), "set_flash(1)");
    EXPECT_EQ(zqs_sim_last_call("set_leds"), nullptr);
    zqs_sim_journal_clear();
    EXPECT_EQ(zqs_sim_journal_size(), 0);
    EXPECT_EQ(zqs_sim_journal_entry(0), nullptr);
    EXPECT_EQ(zqs_sim_last_call("set_flash"), nullptr);
}

TEST_F(ZqsJournal, AnyCallFailsOnceOnRequest) {
    for (const DriverCall& call : driver_calls()) {
        SCOPED_TRACE(call.name);
        // Every row starts from a fresh driver, so that a call such as terminate_zqsensor cannot
        // affect the rows after it.
        zqs_sim_reset();
        ASSERT_EQ(init_zqsensor(), 0);
        zqs_sim_journal_clear();
        // The count of 1 makes the next call alone return the injected value; the second call
        // shows that the injection has been used up.
        zqs_sim_fail(call.name, injected, 1);
        EXPECT_EQ(call.run(), injected);
        EXPECT_NE(call.run(), injected);
        // The failed call and the ordinary one leave the same text: the journal records the
        // request, not its outcome.
        const std::vector<std::string> both = {call.text, call.text};
        EXPECT_EQ(journal(), both);
    }
}

TEST_F(ZqsJournal, FailureCountsAlwaysAndLift) {
    // A positive count is used up call by call: two failures, then the normal result on the third.
    zqs_sim_fail("set_trigger", -5, 2);
    EXPECT_EQ(set_trigger(1, 1), -5);
    EXPECT_EQ(set_trigger(1, 1), -5);
    EXPECT_EQ(set_trigger(1, 1), 0);
    // A count of -1 never runs out; a later request with count 0 lifts it.
    zqs_sim_fail("set_trigger", -9, -1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(set_trigger(1, 1), -9);
    EXPECT_EQ(set_flash(1), 0); // other calls unaffected
    zqs_sim_fail("set_trigger", -9, 0);
    EXPECT_EQ(set_trigger(1, 1), 0);
}

TEST_F(ZqsJournal, FailedCallsDoNoWork) {
    // The fixture has already initialised the driver, so it is shut down first; otherwise the
    // initialised state could not show whether the failed call did any work.
    ASSERT_EQ(terminate_zqsensor(), 0);
    zqs_sim_fail("init_zqsensor", -1, 1);
    EXPECT_EQ(init_zqsensor(), -1);
    EXPECT_EQ(zqs_sim_initialised(), 0);
    ASSERT_EQ(init_zqsensor(), 0);

    // Hides the array of the same name above. The nines show whether a failed call wrote to its
    // output.
    int window[4] = {9, 9, 9, 9};
    zqs_sim_fail("get_window_size", -2, 1);
    EXPECT_EQ(get_window_size(0, window), -2);
    EXPECT_EQ(window[0], 9);

    const int small[4] = {0, 0, 64, 64};
    zqs_sim_fail("set_window_size", -3, 1);
    EXPECT_EQ(set_window_size(0, small), -3);
    ASSERT_EQ(get_window_size(0, window), 0);
    // The refused 64 x 64 window must not have replaced the default, whose width is 640.
    EXPECT_EQ(window[2], 640);

    zqs_sim_fail("snap_async", ZQS_TIMEOUT, 1);
    EXPECT_EQ(snap_async(-2, 0), ZQS_TIMEOUT);
    EXPECT_EQ(zqs_sim_frame_counter(), 0u);

    // The switch is set to a non-zero value, so a state still at 0 proves that the failed read
    // stored nothing.
    zqs_sim_set_switch(4);
    unsigned char state = 0;
    zqs_sim_fail("read_switch", -4, 1);
    EXPECT_EQ(read_switch(&state), -4);
    EXPECT_EQ(state, 0);

    ASSERT_EQ(write_io(0x11), 0);
    zqs_sim_fail("write_io", -5, 1);
    EXPECT_EQ(write_io(0x22), -5);
    EXPECT_EQ(zqs_sim_outputs(), 0x11) << "a failed write_io set the outputs";
}

TEST_F(ZqsJournal, LongRunKeepsOnlyTheMostRecentCalls) {
    const int extra = 10;
    // Ten calls more than the journal holds push out set_leds(0) to set_leds(9), so entry 0
    // becomes set_leds(10) and the size stays at the limit.
    for (int i = 0; i < ZQS_SIM_JOURNAL_LIMIT + extra; ++i) ASSERT_EQ(set_leds(i), 0);
    ASSERT_EQ(zqs_sim_journal_size(), ZQS_SIM_JOURNAL_LIMIT);
    EXPECT_EQ(std::string(zqs_sim_journal_entry(0)), "set_leds(" + std::to_string(extra) + ")");
    EXPECT_EQ(std::string(zqs_sim_journal_entry(ZQS_SIM_JOURNAL_LIMIT - 1)),
              "set_leds(" + std::to_string(ZQS_SIM_JOURNAL_LIMIT + extra - 1) + ")");
    EXPECT_EQ(zqs_sim_journal_entry(ZQS_SIM_JOURNAL_LIMIT), nullptr);
    ASSERT_EQ(set_flash(1), 0);
    EXPECT_EQ(zqs_sim_journal_size(), ZQS_SIM_JOURNAL_LIMIT);
    EXPECT_STREQ(zqs_sim_journal_entry(ZQS_SIM_JOURNAL_LIMIT - 1), "set_flash(1)");
    // One further call drops exactly one more entry from the front, leaving set_leds(11) as the
    // oldest.
    EXPECT_EQ(std::string(zqs_sim_journal_entry(0)), "set_leds(" + std::to_string(extra + 1) + ")");
}

TEST_F(ZqsJournal, InjectedResultNeedNotBeAFailure) {
    // The injected value is returned as it is, whatever its sign, and for any arguments: both info
    // numbers get 11014.
    zqs_sim_fail("get_info", 11014, -1);
    EXPECT_EQ(get_info(1, 0), 11014);
    EXPECT_EQ(get_info(13, 0), 11014);
    zqs_sim_fail("video_out_available", -1, -1);
    EXPECT_EQ(video_out_available(), -1);
}

} // namespace
