// The imaging library's error texts and trace output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipl_sim.h"
#include "kw_ipl.h"

namespace {

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { ipl_sim_reset(); }
    void TearDown() override { ipl_sim_reset(); }
};

void collect(const char* line, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

TEST_F(TraceTest, LinesGoToStandardErrorByDefault) {
    ::testing::internal::CaptureStderr();
    IPL_Trace("Entering DUMMY_Hello");
    IPL_Trace(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Entering DUMMY_Hello\n\n");
}

TEST_F(TraceTest, SinkReceivesEachLineUntilRestored) {
    std::vector<std::string> lines;
    ipl_sim_set_trace_sink(collect, &lines);
    ::testing::internal::CaptureStderr();
    IPL_Trace("one");
    IPL_Trace("two");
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
    // The plug-ins' own codes each have their own text; others share a generic one.
    const int codes[] = {-62,  -100, -101, -104, -105, -107, -600, -602,
                         -603, -605, -607, -609, -613, -617, -619};
    std::string generic = IPL_GetErrorString(-31999);
    for (int code : codes) {
        const char* text = IPL_GetErrorString(code);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text, generic) << code;
        EXPECT_FALSE(std::string(text).empty()) << code;
    }
    EXPECT_FALSE(generic.empty());
    IPL_SetErrorCode(-605);
    EXPECT_EQ(IPL_GetErrorCode2(), -605);
}

} // namespace
