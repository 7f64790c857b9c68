// Injected faults: every sensor-driver call and every imaging-library call that the open, grab,
// capability and close paths make is made to fail in turn.  Each time the entry point must
// report the code that belongs to that call (by result 0 or a thrown int, as its kind is), no
// buffer may be left behind, and afterwards the device must close, open and grab again.
#include "device_fixture.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

// What a failing call must lead to; a negative value is the code the entry point reports.
enum : int {
    IGNORED = 1,   // the entry point succeeds: the call's result is not looked at
    ANSWER = 2,    // a query whose answer is taken as a value: no code is tied to it
    BY_RESULT = 3, // the entry point returns 0 and throws nothing
    INJECTED = 4,  // the entry point fails with the code that the library recorded
};
constexpr int DRIVER_FAILURE = -1;      // what a failing driver call answers
constexpr int LIBRARY_FAILURE = -31337; // the code a failing imaging-library call records

enum class Kind { guarded, throwing, plain };
enum class Library { driver, imaging };

struct Call {
    Library library;
    std::string name;
    int nth;   // occurrence of the name on the path, from 1
    int count; // occurrences of the name on the path
};

struct Outcome {
    bool thrown = false;
    int result = 1;
    int code = 0; // thrown, or recorded when the result is 0
    bool failed() const { return thrown || result == 0; }
};

class FaultSweep;

struct Path {
    const char* name;
    Kind kind;
    std::function<void(FaultSweep&)> setup;   // brings the device to the point before the call
    std::function<int(FaultSweep&)> action;   // the entry point under test
    std::function<int(const Call&)> expected; // what each failing call must lead to
};

std::string name_of(const std::string& journal_text) {
    return journal_text.substr(0, journal_text.find('('));
}

const char line_scan_settings[] =
    "## sweep\n\n[LINESCAN]\nSHADCORR=1\nSC_WIMG=sc_wimg.pgm\nSC_BIMG=sc_bimg.pgm\n"
    "[IMAGE]\nILEFT=0\nITOP=0\nIWIDTH=1024\nIHEIGHT=1\n[CAPTURE]\nTO_SNAP=0\n";
const char timed_settings[] = "## sweep\n\n[CAPTURE]\nTO_SNAP=1\nTOV_SEC=2\nTOV_USEC=500000\n";

class FaultSweep : public DeviceTest {
public:
    using DeviceTest::path;
    long handle = -1;
    long buffer = -1;
    long white = -1, black = -1; // host reference buffers of the shading path
    std::vector<long> earlier;   // child buffers the host was given before `buffer`

    // A fresh device: closed, simulator and imaging library reset, no settings file.
    void fresh(const zqs_sim_config& sensor) {
        if (handle >= HANDLE_BASE) DEV_Close(handle);
        handle = buffer = white = black = -1;
        earlier.clear();
        zqs_sim_reset();
        ipl_sim_reset();
        reset_device_state();
        std::remove(path("camera.ddc").c_str());
        config = sensor;
        zqs_sim_configure(&config);
    }

    void open(const std::string& settings = "") {
        if (!settings.empty()) write_text_file(path("camera.ddc"), settings);
        handle = open_device();
        ASSERT_GE(handle, HANDLE_BASE);
    }

    // A grab into the host's buffer variable.  When the device hands out a new child buffer
    // (after the window changed), the earlier one stays the host's to release.
    int grab_once() {
        const long before = buffer;
        const int result = DEV_Grab(handle, &buffer);
        if (before != -1 && buffer != before && owned_by_host(before)) earlier.push_back(before);
        return result;
    }
    void grab() { ASSERT_EQ(grab_once(), 1); }

    static bool owned_by_host(long id) {
        return id != -1 && id != dev.grab.capt_imgs[0].child && id != dev.grab.capt_imgs[1].child;
    }

    void line_scan_references() {
        const std::string line =
            read_text_file(std::string(KW_SOURCE_DIR) + "/tests/device/data/line_1024.pgm");
        ASSERT_FALSE(line.empty());
        write_text_file(path("sc_wimg.pgm"), line);
        write_text_file(path("sc_bimg.pgm"), line);
    }

    // The host's buffers; a capture image handed out in double-buffered capture stays the
    // plug-in's.
    void free_host_buffers() {
        for (long* id : {&buffer, &white, &black}) {
            if (owned_by_host(*id)) IPL_BufFree(*id);
            *id = -1;
        }
        for (long id : earlier) IPL_BufFree(id);
        earlier.clear();
    }

    static Outcome run(const Path& path, FaultSweep& self) {
        Outcome outcome;
        IPL_SetErrorCode(0);
        try {
            outcome.result = path.action(self);
            if (outcome.result == 0) outcome.code = IPL_GetErrorCode2();
        } catch (int code) {
            outcome.thrown = true;
            outcome.code = code;
        }
        return outcome;
    }

    // The calls that one undisturbed run of the path's action makes.
    std::vector<Call> learn(const Path& path, const zqs_sim_config& sensor) {
        fresh(sensor);
        path.setup(*this);
        zqs_sim_journal_clear();
        ipl_sim_journal_start();
        const Outcome outcome = run(path, *this);
        EXPECT_FALSE(outcome.failed()) << path.name << ": fails without a fault";
        std::vector<Call> calls;
        std::map<std::string, int> seen;
        auto add = [&](Library library, const std::string& name) {
            const std::string key = (library == Library::driver ? "d:" : "i:") + name;
            calls.push_back(Call{library, name, ++seen[key], 0});
        };
        for (const std::string& entry : driver_journal()) add(Library::driver, name_of(entry));
        for (int i = 0; i < ipl_sim_journal_size(); ++i)
            add(Library::imaging, ipl_sim_journal_entry(i));
        for (Call& call : calls)
            call.count = seen[(call.library == Library::driver ? "d:" : "i:") + call.name];
        return calls;
    }

    // Makes `call` fail, runs the path and checks what the host sees; returns the outcome.
    Outcome inject(const Path& path, const zqs_sim_config& sensor, const Call& call) {
        const std::string what =
            std::string(path.name) + ": " + call.name + " #" + std::to_string(call.nth);
        SCOPED_TRACE(what);
        fresh(sensor);
        path.setup(*this);
        if (call.library == Library::driver)
            zqs_sim_fail_nth(call.name.c_str(), DRIVER_FAILURE, call.nth);
        else
            ipl_sim_fail_nth(call.name.c_str(), LIBRARY_FAILURE, call.nth);
        const Outcome outcome = run(path, *this);
        zqs_sim_fail(call.name.c_str(), 0, 0);
        ipl_sim_fail(call.name.c_str(), 0, 0);

        // The entry point's kind decides how a failure reaches the host.
        switch (path.kind) {
        case Kind::guarded: EXPECT_FALSE(outcome.thrown); break;
        case Kind::plain: EXPECT_EQ(outcome.result, 1); break;
        case Kind::throwing:
            if (outcome.thrown) {
                EXPECT_EQ(outcome.code, IPL_GetErrorCode2());
            }
            break;
        }
        const int expected = path.expected(call);
        switch (expected) {
        case IGNORED: EXPECT_FALSE(outcome.failed()) << "code " << outcome.code; break;
        case ANSWER: break;
        case BY_RESULT:
            EXPECT_FALSE(outcome.thrown);
            EXPECT_EQ(outcome.result, 0);
            break;
        case INJECTED:
            EXPECT_TRUE(outcome.failed());
            EXPECT_EQ(outcome.code, LIBRARY_FAILURE);
            break;
        default: EXPECT_TRUE(outcome.failed()); EXPECT_EQ(outcome.code, expected);
        }

        // Nothing is left behind: closed, the device holds no buffer.  A buffer whose release
        // the library refused is the one exception.
        free_host_buffers();
        if (handle >= HANDLE_BASE) {
            EXPECT_EQ(DEV_Close(handle), 1);
        }
        handle = -1;
        const int refused = call.library == Library::imaging && call.name == "IPL_BufFree";
        EXPECT_LE(ipl_sim_buffer_count(), refused);
        ipl_sim_reset();

        // And the device works again.
        reset_device_state();
        open();
        grab();
        free_host_buffers();
        EXPECT_EQ(DEV_Close(handle), 1);
        handle = -1;
        EXPECT_EQ(ipl_sim_buffer_count(), 0);
        return outcome;
    }

    // Sweeps every call of the path; returns the number of faults injected.
    int sweep(const Path& path, const zqs_sim_config& sensor) {
        const std::vector<Call> calls = learn(path, sensor);
        EXPECT_FALSE(calls.empty()) << path.name;
        std::map<std::string, int> codes;
        for (const Call& call : calls) {
            const Outcome outcome = inject(path, sensor, call);
            const std::string seen = !outcome.failed() ? std::string("success")
                                     : outcome.thrown  ? "throws " + std::to_string(outcome.code)
                                                       : "0, code " + std::to_string(outcome.code);
            ++codes[call.name + " -> " + seen];
        }
        std::printf("[ sweep    ] %s: %zu faults injected\n", path.name, calls.size());
        for (const auto& [text, times] : codes)
            std::printf("[ sweep    ]   %s (x%d)\n", text.c_str(), times);
        return static_cast<int>(calls.size());
    }

    zqs_sim_config sensor() const {
        zqs_sim_config c;
        zqs_sim_default_config(&c);
        return c;
    }
};

// What a failing call leads to on the way that DEV_Open applies the settings.
int applying(const Call& call) {
    static const std::map<std::string, int> codes = {
        {"init_zqsensor", DEV_ERR_DRIVER_INIT},
        {"get_handle", DEV_ERR_HANDLE},
        {"get_buffer_pitch", DEV_ERR_WINDOW}, // the pitch the driver reports is below the width
        {"set_expose_gain", DEV_ERR_DRIVER},
        {"set_trigger", DEV_ERR_DRIVER},
        {"set_linetrigger_fast_input", DEV_ERR_DRIVER},
        {"set_linetrigger", DEV_ERR_DRIVER},
        {"get_info", ANSWER},
        {"GetSensorType", ANSWER},
        {"get_window_size", ANSWER},
    };
    // The window goes to the driver first as it is (refused: -609), then once more after the
    // binning, whose outcome is not looked at.
    if (call.name == "set_window_size") return call.nth == 1 ? +DEV_ERR_WINDOW : +IGNORED;
    const auto found = codes.find(call.name);
    return found == codes.end() ? IGNORED : found->second;
}

// On a grab: the snap, the buffers over the driver's memory, the colour step and the wait.
int grabbing(const Call& call, bool first) {
    if (call.library == Library::imaging) {
        // The last inquiry asks which device a buffer belongs to; when it cannot tell, the
        // buffer is tied to the device by the host's own record instead.
        if (call.name == "IPL_BufInquire" && call.nth == call.count) return IGNORED;
        if (call.name == "IPL_BufFree") return IGNORED;
        return INJECTED;
    }
    static const std::map<std::string, int> codes = {
        {"snap_async", DEV_ERR_SNAP},
        {"wait_for_image", DEV_ERR_DRIVER},
        {"set_window_size", DEV_ERR_WINDOW},
        {"get_buffer_pitch", DEV_ERR_WINDOW},
        {"get_info", ANSWER},
        {"get_window_size", ANSWER},
        {"GetSensorType", ANSWER},
    };
    if (call.name == "get_buffer_ptr") return first ? +DEV_ERR_NO_MEMORY_GIVEN : +IGNORED;
    if (call.name == "set_capture_pos") return DEV_ERR_DRIVER;
    const auto found = codes.find(call.name);
    return found == codes.end() ? IGNORED : found->second;
}

TEST_F(FaultSweep, OpenPaths) {
    const Path fresh_area{"open, no settings file", Kind::throwing, [](FaultSweep&) {},
                          [](FaultSweep& s) { return DEV_Open(&s.handle, "camera.ddc"); },
                          applying};
    const Path line_scan{"open, line-scan sensor with settings file and references", Kind::throwing,
                         [](FaultSweep& s) {
                             write_text_file(s.path("camera.ddc"), line_scan_settings);
                             s.line_scan_references();
                         },
                         [](FaultSweep& s) { return DEV_Open(&s.handle, "camera.ddc"); }, applying};
    zqs_sim_config scan = sensor();
    scan.width = 1024;
    scan.height = 1;
    scan.sensor_type = ZQS_TYPE_LINESCAN;
    scan.revision = 11014;
    int faults = sweep(fresh_area, sensor()) + sweep(line_scan, scan);
    RecordProperty("faults", faults);
}

TEST_F(FaultSweep, GrabPaths) {
    auto grab_call = [](FaultSweep& s) { return s.grab_once(); };
    auto first = [](const Call& call) { return grabbing(call, true); };
    auto later = [](const Call& call) { return grabbing(call, false); };
    // In double-buffered capture the first position goes to the driver before any snap, and
    // its result is not looked at.
    auto double_first = [](const Call& call) {
        if (call.library == Library::driver && call.name == "set_capture_pos" && call.nth == 1)
            return static_cast<int>(IGNORED);
        return grabbing(call, true);
    };
    zqs_sim_config colour = sensor();
    colour.colour = 1;

    const std::vector<std::pair<Path, zqs_sim_config>> paths = {
        {{"grab, snap and wait, first", Kind::guarded, [](FaultSweep& s) { s.open(); }, grab_call,
          first},
         sensor()},
        {{"grab, snap and wait, later", Kind::guarded,
          [](FaultSweep& s) {
              s.open();
              s.grab();
          },
          grab_call, later},
         sensor()},
        {{"grab, double-buffered, first", Kind::guarded,
          [](FaultSweep& s) {
              s.open();
              int on = 1;
              DEV_Control(static_cast<int>(s.handle), 150, &on);
          },
          grab_call, double_first},
         sensor()},
        {{"grab, double-buffered, later", Kind::guarded,
          [](FaultSweep& s) {
              s.open();
              int on = 1;
              DEV_Control(static_cast<int>(s.handle), 150, &on);
              s.grab();
              s.grab();
          },
          grab_call, later},
         sensor()},
        {{"grab, snap with time-out", Kind::guarded, [](FaultSweep& s) { s.open(timed_settings); },
          grab_call, first},
         sensor()},
        {{"grab, colour sensor", Kind::guarded, [](FaultSweep& s) { s.open(); }, grab_call, first},
         colour},
        {{"grab, colour sensor, white balance", Kind::guarded,
          [](FaultSweep& s) {
              s.open();
              int on = 1;
              DEV_Control(static_cast<int>(s.handle), 151, &on);
          },
          grab_call, first},
         colour},
        {{"grab after a window change", Kind::guarded,
          [](FaultSweep& s) {
              s.open();
              s.grab();
              int width = 320;
              DEV_ControlCaps(static_cast<int>(s.handle), 100, &width);
          },
          grab_call, first},
         sensor()},
    };
    int faults = 0;
    for (const auto& [path, sensor_config] : paths) faults += sweep(path, sensor_config);
    RecordProperty("faults", faults);
}

TEST_F(FaultSweep, ShadingGrab) {
    zqs_sim_config scan = sensor();
    scan.width = 1024;
    scan.height = 1;
    scan.sensor_type = ZQS_TYPE_LINESCAN;
    scan.revision = 11014;
    const Path shading{
        "grab with shading correction, black reference from a host buffer", Kind::throwing,
        [](FaultSweep& s) {
            s.line_scan_references();
            s.open(line_scan_settings);
            ASSERT_EQ(ipl_sim_alloc_image(&s.white, 1024, 1, IPL_PIXEL_GREY8), 1);
            ASSERT_EQ(ipl_sim_alloc_image(&s.black, 1024, 1, IPL_PIXEL_GREY8), 1);
        },
        [](FaultSweep& s) {
            return DEV_GrabShadingCorrection(s.handle, s.white, s.black, &s.buffer, 1);
        },
        [](const Call& call) {
            if (call.library == Library::imaging && call.name == "IPL_ReleasePtr") return +IGNORED;
            if (call.library == Library::driver && call.name == "set_line_scan_shading")
                return +BY_RESULT; // the driver refused the references: no grab
            return grabbing(call, true);
        }};
    RecordProperty("faults", sweep(shading, scan));
}

TEST_F(FaultSweep, CapabilityPaths) {
    auto control = [](int id, int value) {
        return [id, value](FaultSweep& s) {
            return DEV_ControlCaps(static_cast<int>(s.handle), id, &value);
        };
    };
    auto opened = [](FaultSweep& s) { s.open(); };
    // Trigger mode and flash report a refusing driver by result; exposure and gain throw.
    auto trigger = [](const Call& call) {
        if (call.name == "set_trigger") return +BY_RESULT;
        if (call.name == "GetSensorType") return +ANSWER;
        return +IGNORED;
    };
    auto flash = [](const Call& call) { return call.name == "set_flash" ? +BY_RESULT : +IGNORED; };
    auto exposure = [](const Call& call) {
        return call.name == "set_expose_gain" ? DEV_ERR_DRIVER : +IGNORED;
    };
    auto ignored = [](const Call&) { return +IGNORED; };
    const Path paths[] = {
        {"DEV_ControlCaps 98, trigger mode", Kind::throwing, opened, control(98, 2), trigger},
        {"DEV_ControlCaps 144, exposure", Kind::throwing, opened, control(144, 5000), exposure},
        {"DEV_ControlCaps 145, gain", Kind::throwing, opened, control(145, 7), exposure},
        {"DEV_ControlCaps 148, flash", Kind::throwing, opened, control(148, 1), flash},
        {"DEV_ControlCaps 149, pitch", Kind::throwing, opened, control(149, 2048), ignored},
        {"DEV_InquireCaps 147, switch", Kind::throwing,
         [](FaultSweep& s) {
             s.open();
             int on = 1;
             DEV_ControlCaps(static_cast<int>(s.handle), 147, &on);
         },
         [](FaultSweep& s) {
             int state = -1;
             return DEV_InquireCaps(static_cast<int>(s.handle), 147, &state);
         },
         ignored},
    };
    int faults = 0;
    for (const Path& path : paths) faults += sweep(path, sensor());
    RecordProperty("faults", faults);
}

TEST_F(FaultSweep, ClosePath) {
    const Path close{"close after grabs in both modes", Kind::plain,
                     [](FaultSweep& s) {
                         s.open();
                         s.grab();
                         int on = 1;
                         DEV_Control(static_cast<int>(s.handle), 150, &on);
                         long capture = -1; // the plug-in's own capture image
                         ASSERT_EQ(DEV_Grab(s.handle, &capture), 1);
                     },
                     [](FaultSweep& s) {
                         const int result = DEV_Close(s.handle);
                         s.handle = -1;
                         return result;
                     },
                     [](const Call&) { return +IGNORED; }};
    RecordProperty("faults", sweep(close, sensor()));
}

} // namespace
