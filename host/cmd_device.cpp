// kwhost grab, caps and version: the camera device plug-in over the simulated sensor.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "cli.h"
#include "commands.h"
#include "ipl_sim.h"
#include "kw_ipl.h"
#include "kw_reader.h"
#include "plugins.h"
#include "settings_file.h"
#include "zqs_sim.h"
#include "zqsensor.h"

namespace kwhost {

namespace {

// Used by both grab and caps when --settings is absent, relative to the current directory, so the
// two commands then work on the same settings file.
const char* const DEFAULT_SETTINGS = "kwhost.ddc";

// The pixels of a grabbed buffer: one byte per sample, samples side by side.
grey_image buffer_image(long buffer, int& samples) {
    int width = 0, height = 0, pitch = 0;
    samples = 1;
    unsigned char* pixels = nullptr;
    // The chain stops at the first call that fails, so the error code is fetched with no other
    // library call in between. The copy below relies on device_failure not returning, because
    // pixels may still be null at that point.
    if (!IPL_BufInquire(buffer, IPL_BUF_WIDTH, &width) ||
        !IPL_BufInquire(buffer, IPL_BUF_HEIGHT, &height) ||
        !IPL_BufInquire(buffer, IPL_BUF_SAMPLES, &samples) ||
        !IPL_GetPtr(buffer, 0, 0, 0, 0, &pitch, &pixels))
        device_failure("reading the grabbed buffer", IPL_GetErrorCode2());
    // The image is measured in samples, not pixels: a 640 pixel wide buffer with 3 samples gives a
    // 1920 wide image. Callers divide by samples to get the pixel width back.
    grey_image image(width * samples, height, 0);
    // Rows lie pitch bytes apart, which may be more than width * samples: with a pitch of 648, row
    // 2 starts at byte 1296. The cast makes the offset a size_t calculation instead of an int one.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * samples; ++x)
            image.at(x, y) = pixels[static_cast<std::size_t>(y) * pitch + x];
    // Given back only after the copy, since pixels must not be read once released; the returned
    // image holds its own bytes.
    IPL_ReleasePtr(buffer, 0, 0, 0, 0);
    return image;
}

// A new settings file for `grab --sensor`: the device would make it with its default window
// (640 x 480), which a smaller sensor refuses, so the file is made first, with the device's
// defaults and the image window set to the whole sensor (a line-scan sensor: its width).  An
// existing file is left to the device, also one that another process creates meanwhile (the
// new file is only ever created, never saved over one); so is a name it will refuse.
void make_fitted_settings(device_plugin& device, const std::string& path,
                          const zqs_sim_config& sensor) {
    check_settings_name(path);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link with no target counts as existing. Only
    // ENOENT goes on to create a file; any other error, such as a denied folder, is left for the
    // device's open to meet.
    if (path.empty() || lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
    if (find_ddc(path) == std::string::npos) return;
    prop_locked_file file;
    // A successful open means the file has appeared since the lstat, so it is left as it is. A
    // failure for any reason but absence also ends here.
    if (file.open(path.c_str(), true) || !file.absent()) return;
    std::string text;
    {
        // The inner block ends the life of the settings list before the save; text is a separate
        // string and outlives it.
        settings_list settings(device);
        int width = sensor.width, height = sensor.height;
        // A negative result is a refusal. For a line-scan sensor the height is never set: with
        // --sensor 1280x1024 --line-scan the width becomes 1280 and IHEIGHT keeps the device's
        // default.
        if (device.set_val(settings.list(), PELX_IWIDTH, &width) < 0 ||
            (sensor.sensor_type != ZQS_TYPE_LINESCAN &&
             device.set_val(settings.list(), PELX_IHEIGHT, &height) < 0))
            throw failure(path + ": cannot write the new settings file");
        text = store_text(device, settings.list());
    }
    // EEXIST means another process created the file first; that is no failure, and the device then
    // opens that file.
    if (file.save(text.data(), text.size()) != 0 && errno != EEXIST)
        throw failure(path + ": cannot write the new settings file (" + prop_io_reason() + ")");
}

// The value of `--set ID=VALUE` as the capability's type takes it: a number for a double
// capability, a whole number otherwise (the device holds either to the setting's range).
double parse_capability_value(int id, const std::string& text) {
    // strtod leaves end at the first character it could not use, so "12abc" fails the test for the
    // terminator. Empty text would pass that test, hence its own check, and isfinite turns away
    // "inf" and "nan", which strtod accepts.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool number = !text.empty() && *end == '\0' && std::isfinite(value);
    const std::string what = "capability " + std::to_string(id);
    // Wholeness is judged by value, not by spelling: "1e3" passes as 1000 for a whole-number
    // capability, while "2.5" is refused.
    if (capability_is_double(id)) {
        if (!number) throw usage_error(what + " takes a number, not \"" + printable(text) + "\"");
    } else if (!number || value != std::floor(value)) {
        throw usage_error(what + " takes a whole number, not \"" + printable(text) + "\"");
    }
    return value;
}

} // namespace

// The grab comes first because it settles which buffer is read. samples is output only, whereas
// buffer belongs to the caller, who keeps it from one frame to the next.
grey_image grab_image(device_session& session, long& buffer, int& samples) {
    session.grab(buffer);
    return buffer_image(buffer, samples);
}

void print_capabilities(device_session& session) {
    std::printf("  %4s  %-28s %11s %11s %5s %8s %8s\n", "id", "name", "min", "max", "step",
                "default", "current");
    for (const device_session::capability& c : session.capabilities()) {
        int value = 0;
        // A capability whose value cannot be had is listed with "-", so it still shows its range.
        std::string current = session.inquire(static_cast<int>(c.id), value) ? std::to_string(value)
                                                                             : std::string("-");
        // Minimum, maximum, step and default are printed for integer ranges only; for other kinds
        // the row gives just the kind's number.
        if (c.range_type == DCTL_RANGE_INT)
            std::printf("  %4ld  %-28s %11d %11d %5d %8d %8s\n", c.id, c.name.c_str(), c.range.min,
                        c.range.max, c.range.step, c.range.def, current.c_str());
        else
            std::printf("  %4ld  %-28s (range of kind %d) %8s\n", c.id, c.name.c_str(),
                        static_cast<int>(c.range_type), current.c_str());
    }
}

// Options are checked and the scene is read before the simulator is configured and the plug-in
// loaded, so a bad argument ends the command before any settings file is made or opened.
int cmd_grab(const args_t& args, const context& ctx) {
    parsed_args a = parse_args(args, {{"--settings", true},
                                      {"--scene", true},
                                      {"--sensor", true},
                                      {"--line-scan", false},
                                      {"--colour", false},
                                      {"--mode", true},
                                      {"--count", true},
                                      {"--white-balance", false},
                                      {"--out", true}});
    if (!a.positional.empty()) throw usage_error("grab takes no arguments besides its options");
    zqs_sim_config config;
    zqs_sim_default_config(&config);
    if (a.has("--sensor")) {
        const std::string size = a.get("--sensor");
        std::size_t x = size.find('x');
        if (x == std::string::npos)
            throw usage_error("--sensor takes WIDTHxHEIGHT, e.g. 1280x1024");
        // For "1280x1024" x is 4, giving "1280" and "1024". A height of 1 is allowed.
        config.width = static_cast<int>(parse_long(size.substr(0, x), 64, 8192, "sensor width"));
        config.height = static_cast<int>(parse_long(size.substr(x + 1), 1, 8192, "sensor height"));
    }
    // Must follow the --sensor block, as it overrides the height given there: 2048x100 with
    // --line-scan becomes 2048 x 1.
    if (a.has("--line-scan")) {
        config.sensor_type = ZQS_TYPE_LINESCAN;
        config.height = 1;
    }
    if (a.has("--colour")) config.colour = 1;
    const std::string mode = a.get("--mode", "snap");
    if (mode != "snap" && mode != "double") throw usage_error("--mode takes snap or double");
    const int count = static_cast<int>(parse_long(a.get("--count", "1"), 1, 10000, "--count"));
    const std::string prefix = a.get("--out", "frame");

    grey_image scene;
    if (a.has("--scene")) {
        std::string error;
        if (!kw_reader::read_image_file(a.get("--scene"), scene, error)) throw failure(error);
    }
    zqs_sim_configure(&config);
    if (!scene.pixels.empty()) zqs_sim_set_scene(scene.pixels.data(), scene.width, scene.height);

    auto device = load_device(plugin_dir(ctx.plugin_dir));
    const std::string settings = a.get("--settings", DEFAULT_SETTINGS);
    if (a.has("--sensor")) make_fitted_settings(*device, settings, config);
    // Held by pointer so that it can be built inside the try block and used after it. Being
    // declared after device, it is destroyed first, while the plug-in is still loaded.
    std::unique_ptr<device_session> opened;
    try {
        opened = std::make_unique<device_session>(*device, settings);
    } catch (const failure& e) {
        // Only a window that does not fit gets the longer advice, and it keeps the device's code;
        // other failures pass through unchanged.
        if (e.code() != DEV_ERR_WINDOW) throw;
        throw failure(std::string(e.what()) + "; the image window of " + settings +
                          " does not fit the " + std::to_string(config.width) + " x " +
                          std::to_string(config.height) +
                          " sensor: name a new settings file, or change IWIDTH, IHEIGHT, "
                          "ILEFT and ITOP with kwhost settings",
                      e.code());
    }
    device_session& session = *opened;
    // Mode and white balance are set before the loop so that they hold from the first frame on.
    if (mode == "double") session.control(DEV_CTL_GRAB_MODE, DEV_GRAB_MODE_DOUBLE);
    if (a.has("--white-balance")) session.control(DEV_CTL_WHITE_BALANCE, 1);
    long buffer = -1;
    for (int i = 1; i <= count; ++i) {
        int samples = 1;
        grey_image image = grab_image(session, buffer, samples);
        char name[32];
        // Three digits are a minimum: frame 7 becomes frame_007.pgm and frame 1000 becomes
        // frame_1000.pgm. The largest count, 10000, fits well within name.
        std::snprintf(name, sizeof name, "_%03d.pgm", i);
        std::string path = prefix + name;
        std::string error;
        if (!kw_reader::write_pgm(path, image, error)) throw failure(error);
        int pixel_type = 0;
        IPL_BufInquire(buffer, IPL_BUF_PIXELTYPE, &pixel_type);
        std::printf("%s: %d x %d, pixel type %d%s, buffer %ld\n", path.c_str(),
                    image.width / samples, image.height, pixel_type,
                    pixel_type == IPL_PIXEL_BAYER8 ? " (Bayer mosaic)" : "", buffer);
    }
    session.close();
    return 0;
}

int cmd_caps(const args_t& args, const context& ctx) {
    parsed_args a = parse_args(args, {{"--settings", true}, {"--set", true}});
    if (!a.positional.empty()) throw usage_error("caps takes no arguments besides its options");
    struct change {
        int id;
        double value;
    };
    // Every --set is parsed into this list before the device is loaded, so a malformed third one
    // stops the command before the first two are applied.
    std::vector<change> changes;
    if (a.has("--set"))
        for (const std::string& text : a.values.at("--set")) {
            std::size_t equals = text.find('=');
            if (equals == std::string::npos) throw usage_error("--set takes ID=VALUE");
            // The limits are those of a 32-bit int, so the cast loses nothing. The lowest is
            // written as a subtraction because 2147483648 itself does not fit a 32-bit long.
            int id = static_cast<int>(
                parse_long(text.substr(0, equals), -2147483647L - 1, 2147483647L, "capability id"));
            changes.push_back({id, parse_capability_value(id, text.substr(equals + 1))});
        }
    auto device = load_device(plugin_dir(ctx.plugin_dir));
    const std::string settings = a.get("--settings", DEFAULT_SETTINGS);
    device_session session(*device, settings);
    for (const change& c : changes) {
        // Changes go in command-line order, and each is read back straight away, so the printed
        // line can show a stored value that differs from the one asked for.
        session.control_caps(c.id, c.value);
        double stored = 0;
        bool readable = false;
        try {
            readable = session.inquire(c.id, stored);
        } catch (const failure& e) {
            // Only DEV_ERR_UNSUPPORTED is tolerated; readable then stays false and the change is
            // reported as accepted.
            if (e.code() != DEV_ERR_UNSUPPORTED)
                throw; // a capability that can be written but not read
        }
        if (readable)
            std::printf("capability %d: asked %.15g, stored %.15g\n", c.id, c.value, stored);
        else
            std::printf("capability %d: asked %.15g, accepted\n", c.id, c.value);
    }
    std::printf("capabilities of the device (settings %s):\n", settings.c_str());
    print_capabilities(session);
    session.close();
    return 0;
}

int cmd_version(const args_t& args, const context& ctx) {
    parsed_args a = parse_args(args, {});
    if (!a.positional.empty()) throw usage_error("version takes no arguments");
    // The sample plug-in traces its entry and exit through the host's trace output; here
    // that goes to a sink that keeps nothing, so that only the three versions are printed.
    ipl_sim_set_trace_sink([](const char*, void*) {}, nullptr);
    const std::string dir = plugin_dir(ctx.plugin_dir);
    // All three plug-ins are loaded before the first version is printed, so a failed load leaves
    // no partial list.
    auto device = load_device(dir);
    auto decoder = load_decoder(dir);
    auto dummy = load_dummy(dir);
    char text[64] = {};
    if (!device->GetVersion(text, sizeof text))
        device_failure("DEV_GetVersion", IPL_GetErrorCode2());
    std::printf("libkw_device     %s\n", text);
    std::printf("libbk1d_ean128   %s\n", decoder->decoder->getversion().c_str());
    char dummy_text[64] = {};
    if (!dummy->GetVersion(dummy_text, sizeof dummy_text))
        device_failure("DUMMY_GetVersion", IPL_GetErrorCode2());
    std::printf("libkw_dummy      %s\n", dummy_text);
    return 0;
}

} // namespace kwhost
