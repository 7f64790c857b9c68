// The sample plug-in's greetings and version: buffers, codes and the two trace lines per call.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ipl_sim.h"
#include "kw_dummy.h"
#include "kw_ipl.h"
#include "kw_version.h"

namespace {

// Each test calls one of the sample functions and compares four things: the return value, the
// buffer bytes, the current error code and the exact list of trace lines. The fixture prefills the
// buffer with '#' and registers a sink that appends each traced line to its own vector, so order
// and count are checked too. Making the sink throw is how a test provokes a failure other than a
// bad buffer or size. Simulator state outlives a single call, so the fixture resets it before and
// after each test.
struct trace_capture {
    std::vector<std::string> lines;
    std::string throw_on; // a line that makes the sink throw, as a failing host trace would
};

void capture(const char* line, void* context) {
    auto* traces = static_cast<trace_capture*>(context);
    // The throwing line is not stored, so an expected list has the failure line where the success
    // line would stand. An empty throw_on turns this off.
    if (!traces->throw_on.empty() && traces->throw_on == line) {
        // Set before the throw, because the failure line is expected to report this value.
        errno = EIO;
        throw std::runtime_error("trace output failed");
    }
    traces->lines.push_back(line);
}

class DummyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ipl_sim_reset();
        ipl_sim_set_trace_sink(capture, &traces);
        std::memset(buffer, '#', sizeof buffer);
    }
    void TearDown() override { ipl_sim_reset(); }

    // The greetings contain no '#', so even a partial write of one shows here.
    bool untouched() const {
        for (char c : buffer)
            if (c != '#') return false;
        return true;
    }

    trace_capture traces;
    char buffer[64];
};

// Takes the message from IPL_GetErrorString, so the tests fix the layout of the line but not the
// wording of the message.
std::string error_line(const std::string& name, int code) {
    return "Leaving " + name + " - Error: " + IPL_GetErrorString(code) + " (" +
           std::to_string(code) + ")";
}

struct greeting_case {
    int (*function)(char*, unsigned int);
    const char* name;
    const char* greeting;
};

const greeting_case greetings[] = {
    {DUMMY_Hello, "DUMMY_Hello", "Hello from DUMMY_Hello"},
    {DUMMY_Hello1, "DUMMY_Hello1", "Hello from DUMMY_Hello1"},
    {DUMMY_Hello2, "DUMMY_Hello2", "Hello from DUMMY_Hello2"},
    {DUMMY_Hello3, "DUMMY_Hello3", "Hello from DUMMY_Hello3"},
    {DUMMY_Hello4, "DUMMY_Hello4", "Hello from DUMMY_Hello4"},
};

class GreetingTest : public DummyTest, public ::testing::WithParamInterface<greeting_case> {};

TEST_P(GreetingTest, ExactSizeFillsTheBufferAndTracesSuccess) {
    const greeting_case& c = GetParam();
    // The terminator counts: "Hello from DUMMY_Hello" has 22 characters, so the size is 23, the
    // terminator lands in buffer[22] and buffer[23] must still be '#'.
    unsigned int size = static_cast<unsigned int>(std::strlen(c.greeting) + 1);
    // A nonzero starting code makes it visible if success were to reset the code to 0.
    IPL_SetErrorCode(-62);
    ASSERT_EQ(c.function(buffer, size), 1);
    EXPECT_STREQ(buffer, c.greeting);
    EXPECT_EQ(buffer[size], '#') << "wrote past the text";
    EXPECT_EQ(traces.lines,
              (std::vector<std::string>{std::string("Entering ") + c.name,
                                        std::string("Leaving ") + c.name + " - Success"}));
    EXPECT_EQ(IPL_GetErrorCode2(), -62) << "success changed the current code";
}

TEST_P(GreetingTest, OneByteShortFailsWithSizeCodeAndLeavesBuffer) {
    const greeting_case& c = GetParam();
    unsigned int size = static_cast<unsigned int>(std::strlen(c.greeting));
    EXPECT_EQ(c.function(buffer, size), 0);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(IPL_GetErrorCode2(), DUMMY_ERR_SIZE);
    EXPECT_EQ(traces.lines, (std::vector<std::string>{std::string("Entering ") + c.name,
                                                      error_line(c.name, DUMMY_ERR_SIZE)}));
}

INSTANTIATE_TEST_SUITE_P(All, GreetingTest, ::testing::ValuesIn(greetings),
                         [](const ::testing::TestParamInfo<greeting_case>& info) {
                             // GoogleTest needs unique names of letters, digits and underscores
                             // here, which the function names satisfy.
                             return std::string(info.param.name);
                         });

TEST_F(DummyTest, GreetingSizeIsUnsigned) {
    // A size that reads negative as a signed number is a large buffer.
    EXPECT_EQ(DUMMY_Hello(buffer, UINT_MAX), 1);
    EXPECT_STREQ(buffer, "Hello from DUMMY_Hello");
}

TEST_F(DummyTest, NullBufferIsTooSmall) {
    EXPECT_EQ(DUMMY_Hello2(nullptr, 100), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DUMMY_ERR_SIZE);
    // Clears the code left by the greeting call, so that 0 afterwards proves the version call
    // recorded nothing.
    IPL_SetErrorCode(0);
    EXPECT_EQ(DUMMY_GetVersion(nullptr, 100), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), 0);
    EXPECT_EQ(traces.lines.size(), 4u);
}

TEST_F(DummyTest, VersionNeedsTwelveBytesAndWritesEleven) {
    ASSERT_EQ(DUMMY_GetVersion(buffer, 12), 1);
    // Compared as bytes because no terminator is written: the twelfth byte is required but stays
    // '#'.
    EXPECT_EQ(std::memcmp(buffer, KW_VERSION, 11), 0);
    EXPECT_EQ(buffer[11], '#');
    EXPECT_EQ(traces.lines, (std::vector<std::string>{"Entering DUMMY_GetVersion",
                                                      "Leaving DUMMY_GetVersion - Success"}));
}

TEST_F(DummyTest, VersionTooSmallKeepsTheCurrentCode) {
    // 11 is one short of the minimum. The negative sizes must fail too, unlike the greetings'
    // unsigned size, where the same bits would mean a huge buffer.
    for (int size : {11, 1, 0, -1, INT_MIN}) {
        SCOPED_TRACE(size);
        traces.lines.clear();
        IPL_SetErrorCode(-62);
        EXPECT_EQ(DUMMY_GetVersion(buffer, size), 0);
        EXPECT_TRUE(untouched());
        EXPECT_EQ(IPL_GetErrorCode2(), -62);
        EXPECT_EQ(traces.lines,
                  (std::vector<std::string>{"Entering DUMMY_GetVersion",
                                            error_line("DUMMY_GetVersion", DUMMY_ERR_SIZE)}));
    }
}

TEST_F(DummyTest, OtherFailureTracesErrnoAndRecordsNothing) {
    traces.throw_on = "Leaving DUMMY_Hello1 - Success";
    IPL_SetErrorCode(-62);
    EXPECT_EQ(DUMMY_Hello1(buffer, sizeof buffer), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -62);
    EXPECT_EQ(traces.lines, (std::vector<std::string>{"Entering DUMMY_Hello1",
                                                      "Leaving DUMMY_Hello1 - Win32 Error: " +
                                                          std::to_string(EIO)}));
}

TEST_F(DummyTest, OtherFailureWithErrnoZeroTracesZero) {
    // errno is cleared at entry, so a failure that sets none reports 0.
    struct zero_sink {
        static void trace(const char* line, void* context) {
            // Throws a double, so the failure path must also cope with exceptions not derived from
            // std::exception, and leaves errno alone.
            if (std::string(line) == "Leaving DUMMY_GetVersion - Success") throw 1.5;
            static_cast<std::vector<std::string>*>(context)->push_back(line);
        }
    };
    std::vector<std::string> lines;
    ipl_sim_set_trace_sink(zero_sink::trace, &lines);
    // A stale value that would appear in the last line if it survived until the failure.
    errno = EINVAL;
    EXPECT_EQ(DUMMY_GetVersion(buffer, sizeof buffer), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Entering DUMMY_GetVersion",
                                               "Leaving DUMMY_GetVersion - Win32 Error: 0"}));
}

} // namespace
