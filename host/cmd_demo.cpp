// kwhost demo: a GS1-128 label in front of the simulated camera, grabbed through the device
// plug-in and read with the decoder plug-in, as the camera's framework would do it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli.h"
#include "code128_symbol.h"
#include "commands.h"
#include "gs1_element.h"
#include "kw_reader.h"
#include "label.h"
#include "plugins.h"
#include "zqs_sim.h"

namespace kwhost {

namespace {

const char* const DEMO_DATA = "(01)09501101530003(17)140704(10)AB-123";

// A label stuck on a carton in front of the camera: light paper on a darker, unevenly lit
// background, slightly out of focus, with sensor noise.
grey_image demo_scene(const std::vector<int>& widths, int width, int height, bool reverse) {
    grey_image scene(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            scene.at(x, y) = static_cast<unsigned char>(95 + 40 * x / width + 15 * y / height);
    gs1::label_options options;
    options.module = 2.0;
    options.height = 110;
    options.quiet = 10.0;
    options.dark = 35;
    options.light = 226;
    grey_image bars = gs1::render_label(widths, options);
    grey_image paper(bars.width + 16, bars.height + 60, 226);
    gs1::paste(paper, bars, 8, 14);
    if (reverse) paper = gs1::turned(paper);
    gs1::paste(scene, paper, (width - paper.width) / 2, (height - paper.height) / 2);
    scene = gs1::blurred(scene, 0.7);
    gs1::add_noise(scene, 3.0, 20100618);
    return scene;
}

// The label's expected GS1 reading and its element widths; throws `failure` for data that is
// no GS1 element string or cannot be encoded.
struct demo_label {
    std::string expected;
    std::vector<int> widths;
};

demo_label encode_label(const std::string& data) {
    gs1::parse_result parsed = gs1::parse_element_string(data);
    if (!parsed.ok()) throw failure("--data is not a GS1 element string: " + parsed.error);
    gs1::encoding encoded = gs1::encode_code128(gs1::to_carried(parsed.elements), true);
    if (!encoded.ok()) throw failure(encoded.error);
    return {gs1::format_parenthesised(parsed.elements), gs1::module_widths(encoded.values)};
}

void make_folder(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw failure("cannot make the working folder " + dir + ": " + error.message());
}

// Puts the scene with the label in front of the simulated sensor at its default size.
void show_label(const demo_label& label, bool reverse) {
    zqs_sim_config config;
    zqs_sim_default_config(&config);
    zqs_sim_configure(&config);
    grey_image scene = demo_scene(label.widths, config.width, config.height, reverse);
    zqs_sim_set_scene(scene.pixels.data(), scene.width, scene.height);
}

// One grab, written to `path`.
grey_image grab_to_file(device_session& session, const std::string& path) {
    long buffer = -1;
    int samples = 1;
    grey_image frame = grab_image(session, buffer, samples);
    std::string error;
    if (!kw_reader::write_pgm(path, frame, error)) throw failure(error);
    std::printf("grabbed a %d x %d frame into buffer %ld, written to %s\n", frame.width / samples,
                frame.height, buffer, path.c_str());
    return frame;
}

// Prints the reading; true when its best symbol is the label.
bool report_reading(const kw_reader::image_reading& reading, const std::string& expected) {
    if (reading.symbols.empty()) {
        std::printf("no GS1-128 symbol read (%d scan lines, %d candidate stretches decoded)\n",
                    reading.lines_scanned, reading.lines_decoded);
        return false;
    }
    const kw_reader::symbol_read& best = reading.symbols.front();
    std::printf("symbol ");
    print_read(best, reading.lines_scanned, "");
    return best.read.check_held && best.read.gs1 == expected;
}

} // namespace

int cmd_demo(const args_t& args, const context& ctx) {
    parsed_args a = parse_args(args, {{"--dir", true}, {"--data", true}, {"--reverse", false}});
    if (!a.positional.empty()) throw usage_error("demo takes no arguments besides its options");
    const std::string dir = a.get("--dir", ".");
    const demo_label label = encode_label(a.get("--data", DEMO_DATA));
    make_folder(dir);
    const std::string settings = dir + "/demo.ddc";
    const std::string picture = dir + "/read.ppm";
    // Asked of the name, not by opening it: a FIFO under the name would block the open.
    std::error_code no_file;
    const bool had_settings = std::filesystem::is_regular_file(settings, no_file);

    std::printf("kwhost demo: GS1-128 label %s in front of the simulated camera\n",
                label.expected.c_str());
    show_label(label, a.has("--reverse"));
    const std::string plugins = plugin_dir(ctx.plugin_dir);
    auto device = load_device(plugins);
    auto decoder = load_decoder(plugins);
    device_session session(*device, settings);
    std::printf("device open: handle %ld, settings %s (%s)\n", session.handle(), settings.c_str(),
                had_settings ? "read" : "created with the defaults");
    std::printf("capabilities:\n");
    print_capabilities(session);

    grey_image frame = grab_to_file(session, dir + "/grab.pgm");
    kw_reader::image_reading reading =
        kw_reader::read_image(*decoder->decoder, frame, kw_reader::read_options());
    const bool correct = report_reading(reading, label.expected);
    write_annotated(picture, frame, reading);
    std::printf("the lines that read it are drawn in %s\n", picture.c_str());
    session.close();
    std::printf("device closed, settings written to %s\n", settings.c_str());
    if (!correct)
        throw nothing_read("the label was not read correctly (expected " + label.expected + ")");
    std::printf("the label was read correctly\n");
    return 0;
}

} // namespace kwhost
