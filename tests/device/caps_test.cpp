// Capability control: writing and reading capabilities by identifier on an open device, the
// device controls and inquiries, the info text, and a host walking every announced capability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dev_state.h"
#include "device_fixture.h"
#include "kw_device.h"
#include "kw_device_caps.h"
#include "kw_ipl.h"
#include "zqs_sim.h"

namespace {

// The code that a throwing entry point raised, or 0 when it returned.
template <class Call>
int thrown_by(Call&& call) {
    // Only an int is caught. An exception of another type passes through and fails the test
    // instead of being taken for a device code.
    try {
        call();
    } catch (int code) {
        return code;
    }
    return 0;
}

// A host variable with guard bytes behind it: reads must leave them alone.
struct host_variable {
    // Sixteen bytes hold the widest value read here, an 8-byte double, and leave 8 guard bytes
    // behind it.
    unsigned char bytes[16];
    host_variable() { std::memset(bytes, 0xab, sizeof bytes); }
    int32_t as_int() const {
        int32_t value;
        // memcpy copies the value out of the byte array without reading it through a pointer of
        // another type.
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    double as_double() const {
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    // Bytes from `from` on still hold the guard pattern.
    bool untouched_from(std::size_t from) const {
        // An offset of 0 checks that nothing was written at all, 4 allows for one int32_t and 8
        // for one double.
        for (std::size_t i = from; i < sizeof bytes; ++i)
            if (bytes[i] != 0xab) return false;
        return true;
    }
};

// Opens a device before each test and closes it afterwards. A test may close and reopen it in
// between, for example to change the sensor configuration.
class CapsTest : public DeviceTest {
protected:
    void SetUp() override {
        // The base fixture is set up before the device is opened and torn down after it is closed,
        // so the device lives entirely inside the base's setup.
        DeviceTest::SetUp();
        open();
    }
    void TearDown() override {
        close();
        DeviceTest::TearDown();
    }

    void open() {
        handle = open_device();
        is_open = true;
        // Drops the calls recorded while opening, so that a test expecting an empty journal sees
        // only what it caused itself.
        zqs_sim_journal_clear();
    }
    void close() {
        // The flag keeps TearDown from closing a second time when a test has closed the device.
        // The handle keeps its old number, which the test of the closed device relies on.
        if (is_open) DEV_Close(handle);
        is_open = false;
    }

    int h() const { return static_cast<int>(handle); }

    int control_int(int id, int32_t value) {
        // On the heap, so that ASan sees any read beyond the host's 4 bytes.
        std::unique_ptr<int32_t> variable(new int32_t(value));
        // The variable is freed on return, so the device has to take the value during the call and
        // cannot keep the address.
        return DEV_ControlCaps(h(), id, variable.get());
    }
    int control_double(int id, double value) {
        std::unique_ptr<double> variable(new double(value));
        return DEV_ControlCaps(h(), id, variable.get());
    }
    // The odd start value shows up in the comparison if the call writes nothing. EXPECT is used
    // because the ASSERT macros need a function that returns void.
    int32_t inquire_int(int id) {
        int32_t value = -12345;
        EXPECT_EQ(DEV_InquireCaps(h(), id, &value), 1);
        return value;
    }

    long handle = -1;
    bool is_open = false;
};

} // namespace

// ---- DEV_ControlCaps / DEV_InquireCaps ------------------------------------------------------

TEST_F(CapsTest, WrittenValuesAreClampedStoredAndReadBack) {
    // One write and the answer expected afterwards. The numbers are doubles so that one table
    // serves both kinds of capability; a double holds each int32_t exactly.
    struct caps_case {
        int id;
        bool real;
        double written, read;
        bool marks_window;
        std::vector<std::string> driver_calls;
    };
    // 640 x 480 sensor: IWIDTH 64..640, IHEIGHT 1..480, ILEFT 0..639, ITOP 0..479, IPITCH 64..640.
    const caps_case cases[] = {
        {98, false, 20, 10, false, {"abort_async_snap(0)", "set_trigger(10,1)"}},
        {98, false, -3, 0, false, {"abort_async_snap(0)", "set_trigger(0,1)"}},
        {100, false, 10, 64, true, {}},
        {100, false, 320, 320, true, {}},
        {101, false, 0, 1, true, {}},
        {102, false, -5, 0, true, {}},
        {103, false, 10000, 479, true, {}},
        {104, false, 9, 8, true, {}},
        {105, false, 5, 3, false, {}},
        {144, false, 2000000, 1000000, false, {"set_expose_gain(1000000,0,0)"}},
        {145, false, 300, 255, false, {"set_expose_gain(1000000,255,0)"}},
        {145, false, -1, 0, false, {"set_expose_gain(1000000,0,0)"}},
        {146, false, 2, 1, true, {}},
        {148, false, 7, 1, false, {"set_flash(1)"}},
        {149, false, 5000, 640, false, {"set_usr_buffer_pitch(640)"}},
        {149, false, 1, 64, false, {"set_usr_buffer_pitch(64)"}},
        {200, true, 300.0, 255.0, false, {}},
        {201, true, -300.0, -256.0, false, {}},
        {202, true, 1.25, 1.25, false, {}},
        {204, true, -1.0, 0.0, false, {}},
        {205, true, 12.5, 12.5, false, {}},
        {206, true, 25.0, 20.0, false, {}},
        {207, false, 7, 3, false, {}},
        {208, true, 2.0, 1.0, false, {}},
        {208, true, 0.25, 0.25, false, {}},
    };
    // Known starting point for the exposure cases.
    ASSERT_EQ(control_int(DEV_CAP_GAIN, 0), 1);
    // The gain of 0 set just before is the second argument expected in
    // set_expose_gain(1000000,0,0). The rows run in order on one device, so the exposure stored by
    // the 144 row, 2000000 cut to 1000000, is what the two 145 rows expect as the first argument.
    ASSERT_EQ(control_int(DEV_CAP_EXPOSE, 20000), 1);
    for (const caps_case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " value " + std::to_string(c.written));
        // An earlier row may have set the flag, so it is cleared to show whether this write sets
        // it.
        dev.window.dirty = false;
        zqs_sim_journal_clear();
        // The identifier decides how many bytes the device reads: 8 for the rows marked real, 4
        // for the others. Passing the wrong kind would make it read beyond the variable or misread
        // the number.
        int result = c.real ? control_double(c.id, c.written)
                            : control_int(c.id, static_cast<int32_t>(c.written));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dev.window.dirty, c.marks_window);
        EXPECT_EQ(driver_settings_journal(), c.driver_calls);

        host_variable read;
        // Cleared a second time so that the size checked at the end counts calls made by the
        // inquiry and not by the write.
        zqs_sim_journal_clear();
        EXPECT_EQ(DEV_InquireCaps(h(), c.id, read.bytes), 1);
        if (c.real) {
            // Exact comparison is right here, since values such as 1.25 and 12.5 have an exact
            // binary form and are stored without arithmetic.
            EXPECT_EQ(read.as_double(), c.read);
            EXPECT_TRUE(read.untouched_from(8));
        } else {
            EXPECT_EQ(read.as_int(), static_cast<int32_t>(c.read));
            EXPECT_TRUE(read.untouched_from(4));
        }
        EXPECT_EQ(zqs_sim_journal_size(), 0); // reading a setting does not touch the sensor
    }
}

TEST_F(CapsTest, WindowChangeTakesEffectAtTheNextGrab) {
    // A full window, with a line pitch that holds it (re-applying the window keeps the pitch).
    for (auto [id, value] :
         {std::pair{149, 640}, {100, 640}, {101, 480}, {102, 0}, {103, 0}, {146, 0}})
        ASSERT_EQ(control_int(id, value), 1);
    long buf = -1;
    // The first grab applies the window writes above. The second runs with nothing pending, so the
    // buffer kept in `first` belongs to a settled 640 x 480 window.
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    const long first = buf;

    zqs_sim_journal_clear();
    ASSERT_EQ(control_int(DEV_CAP_WIDTH, 320), 1);
    EXPECT_EQ(zqs_sim_journal_size(), 0); // nothing reaches the sensor yet
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    std::vector<std::string> calls = driver_journal();
    // Only the width has changed: the origin stays at 0,0 and the height at 480.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "set_window_size(0,[0,0,320,480])"),
              calls.end());
    EXPECT_NE(buf, first); // a new child buffer over the new window
    int width = 0;
    ASSERT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, &width), 1);
    EXPECT_EQ(width, 320);

    // Only once: the grab after that leaves the window alone.
    zqs_sim_journal_clear();
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    calls = driver_journal();
    // rfind with position 0 can match only at the start of the string, so this counts calls by
    // name whatever their arguments are.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string& c) { return c.rfind("set_window_size", 0) == 0; }),
        0);
}

// Only the pitch differs between the two grabs, and both 640 and 512 hold the 320 columns. The
// case table expects a pitch write to leave window.dirty clear, so the new buffer cannot hang on
// that flag alone.
TEST_F(CapsTest, PitchChangeRenewsTheGrabBuffer) {
    ASSERT_EQ(control_int(DEV_CAP_PITCH, 640), 1);
    ASSERT_EQ(control_int(DEV_CAP_WIDTH, 320), 1);
    long buf = -1;
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    const long first = buf;
    ASSERT_EQ(control_int(DEV_CAP_PITCH, 512), 1);
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    EXPECT_NE(buf, first);
}

TEST_F(CapsTest, AcceptedIdentifiersHaveNoEffect) {
    for (int id : {95, 96, 97, 106, 107, 108, 140, 142, 143}) {
        SCOPED_TRACE(id);
        // A null value is accepted because these identifiers never look at it, unlike the stored
        // ones, which refuse it with DEV_ERR_RANGE.
        EXPECT_EQ(DEV_ControlCaps(h(), id, nullptr), 1);
        EXPECT_EQ(control_int(id, 12345), 1);
        EXPECT_FALSE(dev.window.dirty);
        EXPECT_EQ(zqs_sim_journal_size(), 0);

        host_variable read;
        // Cleared so that the code found below must come from this inquiry and not from an earlier
        // round.
        IPL_SetErrorCode(0);
        EXPECT_EQ(thrown_by([&] { DEV_InquireCaps(h(), id, read.bytes); }), DEV_ERR_UNSUPPORTED);
        EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_UNSUPPORTED);
        EXPECT_TRUE(read.untouched_from(0));
    }
}

TEST_F(CapsTest, UnsupportedIdentifiers) {
    // A real value is passed, so the refusal can only be about the identifier and not about a
    // missing value.
    int32_t value = 1;
    for (int id : {0, 99, 109, 141, 150, 209, -1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(thrown_by([&] { DEV_ControlCaps(h(), id, &value); }), DEV_ERR_UNSUPPORTED);
    }
    for (int id : {0, 99, 109, 150, 209}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(thrown_by([&] { DEV_InquireCaps(h(), id, &value); }), DEV_ERR_UNSUPPORTED);
    }
    // 141 can only be read, and reads 1.
    host_variable read;
    EXPECT_EQ(DEV_InquireCaps(h(), DEV_CAP_HOST_141, read.bytes), 1);
    EXPECT_EQ(read.as_int(), 1);
    EXPECT_TRUE(read.untouched_from(4));
}

TEST_F(CapsTest, InvalidHandleThrowsBeforeAnythingElse) {
    int32_t value = 5;
    // The identifiers cover one accepted without effect (95), one stored (144), one that only
    // DEV_Control sets (150), one that only DEV_Inquire answers (126) and one known to none of
    // them (999). The handle error has to win in each case.
    for (int id : {95, 144, 150, 126, 999}) {
        SCOPED_TRACE(id);
        // Set to 0 so that the check below shows the entry point setting it to 1 even when it
        // throws.
        kw_device__ = 0;
        EXPECT_EQ(thrown_by([&] { DEV_ControlCaps(39999, id, &value); }), DEV_ERR_HANDLE);
        EXPECT_EQ(kw_device__, 1);
        EXPECT_EQ(thrown_by([&] { DEV_InquireCaps(39999, id, &value); }), DEV_ERR_HANDLE);
        EXPECT_EQ(thrown_by([&] { DEV_Control(39999, id, &value); }), DEV_ERR_HANDLE);
        EXPECT_EQ(thrown_by([&] { DEV_Inquire(39999, id, &value); }), DEV_ERR_HANDLE);
        EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_HANDLE);
    }
    EXPECT_EQ(value, 5);
    EXPECT_EQ(zqs_sim_journal_size(), 0);
}

TEST_F(CapsTest, SwitchIsReadOnlyOnceEnabled) {
    zqs_sim_set_switch(0x5a);
    host_variable read;
    // While disabled, the inquiry still reports success but writes nothing and leaves the driver
    // alone, so a host cannot tell from the result whether it got a value.
    EXPECT_EQ(DEV_InquireCaps(h(), DEV_CAP_SWITCH, read.bytes), 1);
    EXPECT_TRUE(read.untouched_from(0));
    EXPECT_EQ(zqs_sim_journal_size(), 0);

    EXPECT_EQ(control_int(DEV_CAP_SWITCH, 1), 1);
    EXPECT_EQ(DEV_InquireCaps(h(), DEV_CAP_SWITCH, read.bytes), 1);
    EXPECT_EQ(read.as_int(), 0x5a);
    EXPECT_TRUE(read.untouched_from(4));
    // The journal was empty before the switch was enabled, so this single entry also shows that
    // enabling makes no driver call of its own.
    EXPECT_EQ(driver_journal(), std::vector<std::string>{"read_switch(ptr)"});

    // A value outside 0 and 1 is refused by a throw here. Identifier 146 differs: the case table
    // has it clamp 2 to 1.
    EXPECT_EQ(thrown_by([&] { control_int(DEV_CAP_SWITCH, 2); }), DEV_ERR_RANGE);
    zqs_sim_set_switch(3);
    EXPECT_EQ(inquire_int(147), 3); // still enabled after the refused value

    EXPECT_EQ(control_int(DEV_CAP_SWITCH, 0), 1);
    // A fresh variable is needed, because `read` already holds 0x5a in its first bytes.
    host_variable after;
    EXPECT_EQ(DEV_InquireCaps(h(), DEV_CAP_SWITCH, after.bytes), 1);
    EXPECT_TRUE(after.untouched_from(0));
}

TEST_F(CapsTest, TriggerModeOnSensorTypeOne) {
    // The sensor type is changed between close and open, so that the reopened device starts with
    // it.
    close();
    config.sensor_type = 1;
    open();
    IPL_SetErrorCode(0);
    int result = -1;
    // The refusal comes back as result 0 with DEV_ERR_UNSUPPORTED recorded. An unknown identifier
    // raises the same code as an exception instead.
    EXPECT_EQ(thrown_by([&] { result = control_int(DEV_CAP_TRIGGER_MODE, 3); }), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_UNSUPPORTED);
    EXPECT_EQ(inquire_int(98), 3); // the value stays stored
    // The case table expects both calls from a trigger write on the default sensor. Here neither
    // may reach the driver.
    for (const std::string& call : driver_settings_journal())
        EXPECT_TRUE(call.rfind("set_trigger", 0) != 0 && call.rfind("abort_async_snap", 0) != 0)
            << call;
}

// A refusing driver records its own code; the write reports the refusal by result and leaves
// that code to the host, in snap and wait and in double-buffered capture (where the capture
// given up for the new trigger mode is started again).
TEST_F(CapsTest, SensorRefusalsAreReportedByResultWithTheDriversCode) {
    // One refused write: the capability, the driver call made to fail, and the grab mode in force
    // at the time.
    struct refusal {
        int id;
        const char* driver_call;
        int grab_mode;
    };
    constexpr int driver_code = -31337; // what the refusing driver recorded
    long buffer = -1;
    for (const refusal& r : {refusal{98, "set_trigger", 0}, refusal{148, "set_flash", 0},
                             refusal{98, "set_trigger", 1}}) {
        SCOPED_TRACE(std::string(r.driver_call) + (r.grab_mode ? ", double-buffered" : ""));
        ASSERT_EQ(DEV_Control(h(), DEV_CTL_GRAB_MODE, &r.grab_mode), 1);
        // Grabbing first means that in double-buffered mode a capture has been started when the
        // trigger write arrives.
        ASSERT_EQ(DEV_Grab(h(), &buffer), 1) << IPL_GetErrorCode2();
        zqs_sim_fail(r.driver_call, -1, 1);
        // Planted just before the write. If the write recorded a code of its own, that one would
        // replace it and the check below would fail.
        IPL_SetErrorCode(driver_code);
        int result = -1;
        EXPECT_EQ(thrown_by([&] { result = control_int(r.id, 1); }), 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(IPL_GetErrorCode2(), driver_code);
        // The refused value is stored all the same, so reading back says what the host asked for
        // and not what the driver accepted.
        EXPECT_EQ(inquire_int(r.id), 1);
        EXPECT_EQ(DEV_Grab(h(), &buffer), 1); // the device grabs on
    }
}

// A refused exposure is thrown as DEV_ERR_DRIVER, whereas a refused trigger or flash write returns
// 0. In both cases the new value stays stored.
TEST_F(CapsTest, ExposureRefusedThrows) {
    zqs_sim_fail("set_expose_gain", -1, 1);
    EXPECT_EQ(thrown_by([&] { control_int(DEV_CAP_EXPOSE, 5000); }), DEV_ERR_DRIVER);
    EXPECT_EQ(inquire_int(144), 5000);
}

// Covers the four entry points with identifiers that need a host variable. The null check has to
// come before any driver call, which the empty journal confirms.
TEST_F(CapsTest, MissingValueIsRefused) {
    EXPECT_EQ(thrown_by([&] { DEV_ControlCaps(h(), DEV_CAP_EXPOSE, nullptr); }), DEV_ERR_RANGE);
    EXPECT_EQ(thrown_by([&] { DEV_ControlCaps(h(), DEV_CAP_SWITCH, nullptr); }), DEV_ERR_RANGE);
    EXPECT_EQ(thrown_by([&] { DEV_InquireCaps(h(), DEV_CAP_RED_GAIN, nullptr); }), DEV_ERR_RANGE);
    EXPECT_EQ(thrown_by([&] { DEV_Control(h(), DEV_CTL_GRAB_MODE, nullptr); }), DEV_ERR_RANGE);
    EXPECT_EQ(thrown_by([&] { DEV_Inquire(h(), DEV_INQ_FACT_126, nullptr); }), DEV_ERR_RANGE);
    EXPECT_EQ(zqs_sim_journal_size(), 0);
}

TEST_F(CapsTest, ClosedDeviceHasNoSettingsToServe) {
    close();
    int32_t value = 777;
    // The number is still the one the device was opened under, so the error is DEV_ERR_LIST and
    // not the DEV_ERR_HANDLE that 39999 gives.
    EXPECT_EQ(thrown_by([&] { DEV_ControlCaps(h(), DEV_CAP_EXPOSE, &value); }), DEV_ERR_LIST);
    EXPECT_EQ(thrown_by([&] { DEV_InquireCaps(h(), DEV_CAP_EXPOSE, &value); }), DEV_ERR_LIST);
    EXPECT_EQ(value, 777);
}

// Changing the trigger mode gives up the capture in flight; double-buffered grabbing carries on.
TEST_F(CapsTest, TriggerChangeKeepsDoubleBufferedGrabbing) {
    int32_t on = 1;
    ASSERT_EQ(DEV_Control(h(), DEV_CTL_GRAB_MODE, &on), 1);
    long buf = -1;
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    ASSERT_EQ(control_int(DEV_CAP_TRIGGER_MODE, 2), 1);
    EXPECT_EQ(DEV_Grab(handle, &buf), 1) << IPL_GetErrorCode2();
    EXPECT_EQ(DEV_Grab(handle, &buf), 1) << IPL_GetErrorCode2();
    // The buffer must be a child of one of the two capture images, which shows that grabbing did
    // not fall back to another buffer.
    EXPECT_TRUE(buf == dev.grab.capt_imgs[0].child || buf == dev.grab.capt_imgs[1].child);
}

// The trigger write reports only the trigger: when the capture cannot be started again at once,
// the write still succeeds and the next grab starts the capture itself.
TEST_F(CapsTest, TriggerChangeWhoseRestartFailsLeavesGrabbingToRecover) {
    int32_t on = 1;
    ASSERT_EQ(DEV_Control(h(), DEV_CTL_GRAB_MODE, &on), 1);
    long buf = -1;
    ASSERT_EQ(DEV_Grab(handle, &buf), 1);
    // Two driver calls of the restart are refused in turn. The second round can only start from a
    // running capture if the grabs of the first have recovered it.
    for (const char* refused : {"snap_async", "set_capture_pos"}) {
        SCOPED_TRACE(refused);
        zqs_sim_fail(refused, -5, 1);
        int result = -1;
        EXPECT_EQ(thrown_by([&] { result = control_int(DEV_CAP_TRIGGER_MODE, 2); }), 0);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(inquire_int(98), 2);
        // Taken after the write, so the difference of exactly 1 belongs to the next grab.
        const unsigned frames = zqs_sim_frame_counter();
        EXPECT_EQ(DEV_Grab(handle, &buf), 1) << IPL_GetErrorCode2();
        EXPECT_EQ(zqs_sim_frame_counter(), frames + 1); // a new image, not a stale one
        EXPECT_EQ(DEV_Grab(handle, &buf), 1) << IPL_GetErrorCode2();
    }
}

// ---- DEV_Control / DEV_Inquire / DEV_GetInfoString -------------------------------------------

TEST_F(CapsTest, ControlSetsAcquisitionModeAndWhiteBalance) {
    struct control_case {
        int id;
        int32_t value;
        int grab_mode, white_balance;
    };
    // The rows run in order, and each also checks that the other setting stays put: the 151 rows
    // expect the mode -2 left by the last 150 rows. For 150 the values 1 and 5 give mode -1, while
    // 0 and -1 give -2. For 151 the number is kept as written, so 7 reads back as 7.
    const control_case cases[] = {
        {150, 1, -1, 0}, {150, 5, -1, 0}, {150, 0, -2, 0}, {150, -1, -2, 0},
        {151, 1, -2, 1}, {151, 7, -2, 7}, {151, 0, -2, 0},
    };
    for (const control_case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " value " + std::to_string(c.value));
        EXPECT_EQ(DEV_Control(h(), c.id, &c.value), 1);
        EXPECT_EQ(dev.grab.mode, c.grab_mode);
        EXPECT_EQ(dev.grab.white_balance_on, c.white_balance);
        int32_t read = -5;
        EXPECT_EQ(DEV_Inquire(h(), DEV_INQ_WHITE_BALANCE, &read), 1);
        EXPECT_EQ(read, c.white_balance);
    }
}

TEST_F(CapsTest, ControlAcceptsOrRefusesIdentifiers) {
    for (int id : {0, 1, 3, 7, 10, 14, 31, 126, 127, 134, 140, 149}) {
        SCOPED_TRACE(id);
        // Accepting null shows that these identifiers take no value from the host. The check after
        // both loops shows that they leave the grab mode alone too.
        EXPECT_EQ(DEV_Control(h(), id, nullptr), 1);
    }
    int32_t value = 1;
    for (int id : {2, 4, 6, 15, 30, 32, 125, 128, 133, 152, -1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(thrown_by([&] { DEV_Control(h(), id, &value); }), DEV_ERR_UNSUPPORTED);
    }
    EXPECT_EQ(dev.grab.mode, DEV_GRAB_SNAP_AND_WAIT);
    EXPECT_EQ(zqs_sim_journal_size(), 0);
}

TEST_F(CapsTest, InquireAnswersDeviceFacts) {
    int32_t on = 3;
    ASSERT_EQ(DEV_Control(h(), DEV_CTL_WHITE_BALANCE, &on), 1);
    struct fact {
        int id;
        int32_t answer;
    };
    // The answer for 142 depends on the handle of this run, and the 3 for 151 is the white balance
    // written above, not reduced to 1.
    for (const fact& f : {fact{126, -1}, fact{127, 1}, fact{134, 1}, fact{135, 1},
                          fact{142, static_cast<int32_t>(handle)}, fact{151, 3}}) {
        SCOPED_TRACE(f.id);
        host_variable read;
        EXPECT_EQ(DEV_Inquire(h(), f.id, read.bytes), 1);
        EXPECT_EQ(read.as_int(), f.answer);
        EXPECT_TRUE(read.untouched_from(4));
    }
    // 142 answers with the handle passed.
    int32_t read = 0;
    // The device was opened under h(), so only the number passed in can give this answer.
    EXPECT_EQ(DEV_Inquire(h() + 7, 142, &read), 1);
    EXPECT_EQ(read, h() + 7);
    // 150 is among the refused ones: DEV_Control sets the grab mode, but DEV_Inquire does not
    // report it.
    for (int id : {0, 125, 128, 136, 143, 150, 152}) {
        SCOPED_TRACE(id);
        host_variable untouched;
        EXPECT_EQ(thrown_by([&] { DEV_Inquire(h(), id, untouched.bytes); }), DEV_ERR_UNSUPPORTED);
        EXPECT_TRUE(untouched.untouched_from(0));
    }
}

TEST_F(CapsTest, InfoStringIsThirtyOneBytes) {
    char info[40];
    // The buffer is larger than the 31 bytes expected and filled with a visible character, so both
    // missing zeros and a write past the end show up.
    std::memset(info, 'x', sizeof info);
    // A non-zero errno makes the later check meaningful: the call itself has to reset it.
    errno = EINVAL;
    kw_device__ = 0;
    EXPECT_EQ(DEV_GetInfoString(info), 1);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(kw_device__, 1);
    EXPECT_STREQ(info, "KALDERO - Pelorix");
    // The text takes 17 characters, at 0 to 16. The call fills the rest up to index 30 with zeros,
    // so a host has to supply at least 31 bytes however short the text is.
    for (int i = 17; i < 31; ++i) EXPECT_EQ(info[i], '\0') << i;
    for (int i = 31; i < 40; ++i) EXPECT_EQ(info[i], 'x') << i;
}

// ---- A host walking the announced capabilities ------------------------------------------------

TEST_F(CapsTest, HostWalksEveryAnnouncedCapability) {
    ASSERT_EQ(DEV_GetCapsList(h()), 1);
    void* count_address = nullptr;
    DCTL_RANGETYPE kind = DCTL_RANGE_NONE;
    // In this mode the range argument receives the address of the count, not a range, and the
    // other outputs may be null.
    ASSERT_EQ(DEV_InquireCapsList(h(), 0, DEV_CAPS_LIST_COUNT, nullptr, nullptr, nullptr, &kind,
                                  &count_address),
              1);
    const int32_t count = *static_cast<int32_t*>(count_address);
    ASSERT_EQ(count, 13);

    // The host nudges every capability one step away from its announced default.
    zqs_sim_set_switch(1);
    std::map<long, int32_t> written;
    std::vector<long> ids;
    for (int32_t i = 0; i < count; ++i) {
        long id = 0;
        char* name = nullptr;
        void* range = nullptr;
        ASSERT_EQ(
            DEV_InquireCapsList(h(), i, DEV_CAPS_LIST_BY_INDEX, &id, &name, nullptr, &kind, &range),
            1);
        SCOPED_TRACE(name);
        ASSERT_EQ(kind, DCTL_RANGE_INT);
        const DCTL_RANGE_I r = *static_cast<DCTL_RANGE_I*>(range);
        // Steps up unless that would pass the maximum: an exposure of 20000 becomes 20001, a width
        // of 640 becomes 639. The step is taken off the maximum for the test because def + step
        // could overflow next to a maximum of INT32_MAX.
        int32_t value = r.def <= r.max - r.step ? r.def + r.step : r.def - r.step;
        ASSERT_GE(value, r.min);
        ASSERT_LE(value, r.max);
        ASSERT_EQ(DEV_ControlCaps(h(), static_cast<int>(id), &value), 1);
        written[id] = value;
        ids.push_back(id);
    }

    long buf = -1;
    // The nudged window still fits the sensor exactly: x 1 plus width 639 gives 640, and y 1 plus
    // height 479 gives 480.
    ASSERT_EQ(DEV_Grab(handle, &buf), 1) << IPL_GetErrorCode2();
    int width = 0, height = 0;
    ASSERT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, &width), 1);
    ASSERT_EQ(IPL_BufInquire(buf, IPL_BUF_HEIGHT, &height), 1);
    EXPECT_EQ(width, written[100]);
    EXPECT_EQ(height, written[101]);

    // Read back: what was written, except where the device's own range is narrower than the
    // announcement (8 bits per sample, a pitch of at most the 640 sensor columns), and the
    // switch, which now reads the switch byte.
    const std::map<long, int32_t> device_answer = {{104, 8}, {149, 640}, {147, 1}};
    // Bits per sample were written as 9 and read 8, and the pitch was written as 4095 and reads
    // 640. The switch reads 1 because the simulated byte was set to 1, not because 1 was written.
    for (long id : ids) {
        SCOPED_TRACE(id);
        auto narrower = device_answer.find(id);
        EXPECT_EQ(inquire_int(static_cast<int>(id)),
                  narrower != device_answer.end() ? narrower->second : written[id]);
    }
}
