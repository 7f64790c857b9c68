// The host's plug-in loader: loading by path, binding by name, and catching thrown codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipl_sim.h"
#include "kw_ipl.h"
#include "kw_version.h"
#include "loader.h"

namespace {

// Loads two small plug-ins from disk through `kw::plugin` and checks how names are bound, how
// failures are reported and how a thrown int becomes a `kw::call_result`. The plug-ins and the
// tests share one simulated imaging library, so a code recorded inside a plug-in can be read back
// here. That state outlives a single test, which is why the fixture resets it before and after.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ipl_sim_reset(); }
    void TearDown() override { ipl_sim_reset(); }
};

// `context` must point to the vector that was registered with this callback. The line is copied
// into a string, so its text need not outlive the call.
void collect(const char* line, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

TEST_F(LoaderTest, SamplePluginTracesThroughTheHostsImagingLibrary) {
    kw::plugin dummy(KW_DUMMY_PATH);
    auto hello = dummy.bind<int(char*, unsigned int)>("DUMMY_Hello");
    auto version = dummy.bind<int(char*, int)>("DUMMY_GetVersion");
    std::vector<std::string> lines;
    ipl_sim_set_trace_sink(collect, &lines);
    char text[32] = {};
    ASSERT_EQ(hello(text, sizeof text), 1);
    EXPECT_STREQ(text, "Hello from DUMMY_Hello");
    ASSERT_EQ(version(text, sizeof text), 1);
    EXPECT_STREQ(text, KW_VERSION);
    // The text has 22 characters and takes 23 bytes with its terminator, so it fits the 32-byte
    // buffer but not a stated size of 5.
    EXPECT_EQ(hello(text, 5), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -104) << "the plug-in records in the host's error space";
    EXPECT_EQ(lines.size(), 6u);
}

TEST_F(LoaderTest, MissingSymbolIsReportedByName) {
    kw::plugin dummy(KW_DUMMY_PATH);
    // `find` answers a missing name with null, while `bind` and `data` throw, so callers of `find`
    // have to test the result.
    EXPECT_EQ(dummy.find("DUMMY_Hello5"), nullptr);
    try {
        dummy.bind<int(char*, unsigned int)>("DUMMY_Hello5");
        FAIL() << "bound a symbol that the plug-in lacks";
    } catch (const kw::missing_symbol& missing) {
        EXPECT_EQ(missing.symbol(), "DUMMY_Hello5");
        EXPECT_NE(std::string(missing.what()).find("DUMMY_Hello5"), std::string::npos);
        EXPECT_NE(std::string(missing.what()).find(KW_DUMMY_PATH), std::string::npos);
    }
    EXPECT_THROW(dummy.data<int>("glob_dev"), kw::missing_symbol);
}

TEST_F(LoaderTest, LibraryThatCannotBeLoadedIsReported) {
    const std::string absent = std::string(KW_DUMMY_PATH) + ".absent";
    try {
        kw::plugin plugin(absent);
        FAIL() << "loaded a file that does not exist";
    } catch (const kw::load_error& error) {
        EXPECT_NE(std::string(error.what()).find(absent), std::string::npos) << error.what();
    }
}

TEST_F(LoaderTest, ThrownCodeIsCaughtAndReturnedResultPassedOn) {
    kw::plugin probe(KW_PROBE_PATH);
    auto give = probe.bind<int(int)>("PROBE_Return");
    auto raise = probe.bind<int(int)>("PROBE_Throw");

    kw::call_result returned = kw::call_throwing(give, 1);
    EXPECT_TRUE(returned.succeeded());
    EXPECT_EQ(returned.result, 1);
    EXPECT_FALSE(returned.thrown);

    kw::call_result failed = kw::call_throwing(give, 0);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_FALSE(failed.thrown) << "a result of 0 with no throw is a plain failure";

    // `PROBE_Throw` records the code before throwing it, so -605 must arrive twice: in the caught
    // result and in the library's error code.
    kw::call_result thrown = kw::call_throwing(raise, -605);
    EXPECT_FALSE(thrown.succeeded());
    EXPECT_TRUE(thrown.thrown);
    EXPECT_EQ(thrown.code, -605);
    EXPECT_EQ(IPL_GetErrorCode2(), -605);
}

TEST_F(LoaderTest, OtherExceptionsPassThrough) {
    kw::plugin probe(KW_PROBE_PATH);
    EXPECT_THROW(kw::call_throwing(probe.bind<int(int)>("PROBE_ThrowOther"), 0),
                 std::runtime_error);
}

TEST_F(LoaderTest, DataObjectIsBoundByName) {
    kw::plugin probe(KW_PROBE_PATH);
    int& counter = probe.data<int>("PROBE_counter");
    // 7 is the probe's initial value, so nothing may have written the counter since the library
    // was loaded.
    EXPECT_EQ(counter, 7);
    counter = 9;
    EXPECT_EQ(*static_cast<int*>(probe.find("PROBE_counter")), 9);
}

TEST_F(LoaderTest, MovedPluginKeepsTheLibraryLoaded) {
    kw::plugin first(KW_PROBE_PATH);
    kw::plugin second = std::move(first);
    // The moved-from object must answer null, while the library stays usable through `second`.
    EXPECT_EQ(first.find("PROBE_Return"), nullptr);
    EXPECT_EQ(second.path(), KW_PROBE_PATH);
    EXPECT_EQ(second.bind<int(int)>("PROBE_Return")(3), 3);
}

} // namespace
