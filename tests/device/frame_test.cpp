// The device plug-in's frame: version query, unsupported entry points, guarded failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dev_state.h"
#include "device_reset.h"
#include "kw_device.h"
#include "kw_ipl.h"
#include "kw_version.h"
#include "seams.h"

// Calls the plug-in's entry points without opening a device and checks the return value, the error
// code and the exit trace they leave behind. These are process-wide and outlive a test, so a test
// clears them first where an old value could pass for a new one. The first test needs the marker
// and the whole global record untouched, so it holds only while nothing earlier in the process has
// changed them.
TEST(Frame, RecordsStartZeroAtLoad) {
    EXPECT_EQ(kw_device__, 0);
    KW_DEVICE_RECORD zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&glob_dev, &zero, sizeof zero), 0);
}

TEST(Frame, VersionNeedsElevenBytes) {
    char text[16];
    std::memset(text, 'x', sizeof text);
    IPL_SetErrorCode(0);
    kw_test::clear_exit_trace();
    EXPECT_EQ(DEV_GetVersion(text, 10), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_SIZE);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(kw_test::last_exit_trace(), std::string("Leaving DEV_GetVersion - Error: ") +
                                              IPL_GetErrorString(DEV_ERR_SIZE) + " (-104)");

    EXPECT_EQ(DEV_GetVersion(text, 11), 1);
    EXPECT_STREQ(text, KW_VERSION);
    // Index 11 is the first byte past the size passed in, so the fill surviving there shows that
    // the copy stayed within 11 bytes.
    EXPECT_EQ(text[11], 'x');
    EXPECT_EQ(kw_device__, 0); // the version query leaves the marker alone
}

TEST(Frame, VersionWithoutBufferIsRefused) {
    IPL_SetErrorCode(0);
    // The size of 64 is ample, so only the null pointer can cause the refusal; it shares its code
    // with a short buffer.
    EXPECT_EQ(DEV_GetVersion(nullptr, 64), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_SIZE);
}

TEST(Frame, UnsupportedEntryPointsWarnOnce) {
    reset_device_state(); // each warned-once flag is part of the device state
    testing::internal::CaptureStderr();
    EXPECT_EQ(DEV_HookEvent(0, nullptr), 1);
    EXPECT_EQ(DEV_HookEvent(0, nullptr), 1);
    EXPECT_EQ(DEV_EnterNativeMode(0, nullptr), 1);
    EXPECT_EQ(DEV_OpenDlgBox(0, nullptr), 1);
    EXPECT_EQ(DEV_OpenDlgBox(0, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** kw_device: DEV_HookEvent - not implemented for this plattform!!\n"
              "*** kw_device: DEV_EnterNativeMode - not implemented for this plattform!!\n"
              "*** kw_device: DEV_OpenDlgBox - not implemented for this plattform!!\n");
}

TEST(Frame, GuardTurnsOtherFailuresIntoErrno) {
    kw_test::clear_exit_trace();
    // This callable sets no errno, so the guard falls back to DEV_ERR_DRIVER, the -100 in the
    // trace.
    EXPECT_EQ(dev_guard("DEV_Grab", [] { throw std::runtime_error("boom"); }), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_DRIVER);
    EXPECT_EQ(kw_test::last_exit_trace(), "Leaving DEV_Grab - Win32 Error: -100");

    kw_test::clear_exit_trace();
    EXPECT_EQ(dev_guard("DEV_Grab",
                        [] {
                            errno = ENOENT;
                            throw std::runtime_error("boom");
                        }),
              0);
    EXPECT_EQ(IPL_GetErrorCode2(), ENOENT);
    EXPECT_EQ(kw_test::last_exit_trace(),
              "Leaving DEV_Grab - Win32 Error: " + std::to_string(ENOENT));
}
