// The imaging library's error texts and trace output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipl_sim.h"
#include "kw_device_errors.h"
#include "kw_dummy.h"
#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

// Checks two services of the imaging library: where a trace line ends up, and which text an error
// code yields. A line goes to standard error until a sink is installed, and again once the sink is
// cleared or the simulation is reset. The sink is shared by the whole process and holds a pointer
// to a vector local to a test, so the fixture resets before and after every test to keep that
// pointer from outliving its vector.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { ipl_sim_reset(); }
    void TearDown() override { ipl_sim_reset(); }
};

// The context is the address of the test's vector, handed back unchanged by the library. Building
// a std::string copies the text, so the line need not outlive the call.
void collect(const char* line, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

TEST_F(TraceTest, LinesGoToStandardErrorByDefault) {
    ::testing::internal::CaptureStderr();
    IPL_Trace("Entering DUMMY_Hello");
    // A null line is printed as an empty one, which is the second newline in the expected output.
    IPL_Trace(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Entering DUMMY_Hello\n\n");
}

TEST_F(TraceTest, SinkReceivesEachLineUntilRestored) {
    std::vector<std::string> lines;
    ipl_sim_set_trace_sink(collect, &lines);
    ::testing::internal::CaptureStderr();
    IPL_Trace("one");
    IPL_Trace("two");
    // A null sink brings standard error back, so "three" must be missing from the vector.
    ipl_sim_set_trace_sink(nullptr, nullptr);
    IPL_Trace("three");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "three\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

TEST_F(TraceTest, ResetRestoresStandardError) {
    std::vector<std::string> lines;
    ipl_sim_set_trace_sink(collect, &lines);
    ipl_sim_reset();
    ::testing::internal::CaptureStderr();
    IPL_Trace("after reset");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after reset\n");
    EXPECT_TRUE(lines.empty());
}

TEST_F(TraceTest, EveryCodeHasAText) {
    // The plug-ins' own codes, by the names and numbers that hosts know, each have their own
    // text; others share a generic one.
    struct named_code {
        int name, number;
    };
    const named_code codes[] = {
        {ZQS_TIMEOUT, -62},
        {DEV_ERR_DRIVER, -100},
        {DEV_ERR_NO_MEMORY_GIVEN, -101},
        {DEV_ERR_SIZE, -104},
        {DUMMY_ERR_SIZE, -104},
        {DEV_ERR_BUFFER_MEMORY, -105},
        {DEV_ERR_NOT_A_BUFFER, -107},
        {DEV_ERR_DRIVER_INIT, -600},
        {DEV_ERR_UNSUPPORTED, -602},
        {DEV_ERR_SETTINGS_NAME, -603},
        {DEV_ERR_HANDLE, -605},
        {DEV_ERR_RANGE, -607},
        {DEV_ERR_WINDOW, -609},
        {DEV_ERR_SNAP, -613},
        {DEV_ERR_LIST, -617},
        {DEV_ERR_MEMORY, -619},
    };
    // A code with no text of its own supplies the generic text. Keeping it as a std::string makes
    // the comparison below one of content, not of pointers.
    std::string generic = IPL_GetErrorString(-31999);
    for (const named_code& code : codes) {
        EXPECT_EQ(code.name, code.number);
        const char* text = IPL_GetErrorString(code.number);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text, generic) << code.number;
        EXPECT_FALSE(std::string(text).empty()) << code.number;
    }
    EXPECT_FALSE(generic.empty());
    IPL_SetErrorCode(-605);
    EXPECT_EQ(IPL_GetErrorCode2(), -605);
}

} // namespace
