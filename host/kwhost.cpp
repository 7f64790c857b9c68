// kwhost: drives the camera device plug-in and the GS1-128 decoder plug-in on a PC the way the
// camera's framework does, over the simulated sensor.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "kw_ipl.h"

namespace {

using namespace kwhost;

struct command {
    const char* name;
    int (*run)(const args_t&, const context&);
    const char* summary;
    const char* usage; // the options, one per line after the first
};

const command commands[] = {
    {"demo", cmd_demo, "render a GS1-128 label into the simulated camera, grab and read it",
     "kwhost demo [--dir DIR] [--data ELEMENTS] [--reverse]\n"
     "  Renders a GS1-128 label into the simulated sensor's scene, opens the device with\n"
     "  DIR/demo.ddc (created with the defaults when absent), prints the capability list,\n"
     "  grabs a frame, writes it as DIR/grab.pgm, reads the symbol along scan lines in every\n"
     "  direction with libbk1d_ean128, prints what it read and draws the lines that read it\n"
     "  in DIR/read.ppm; closing the device writes the settings back.\n"
     "  Exits 0 only when the label was read correctly.\n"
     "  --dir DIR        working folder, made when absent (default: the current folder)\n"
     "  --data ELEMENTS  the label's element string (default "
     "(01)09501101530003(17)140704(10)AB-123)\n"
     "  --reverse        the label turned by 180 degrees\n"},
    {"encode", cmd_encode, "write a GS1-128 label as a PGM image",
     "kwhost encode DATA [--out label.pgm] [--module PIXELS] [--height PIXELS] [--quiet MODULES]"
     " [--reverse]\n"
     "  DATA is a GS1 element string, \"(01)09501101530003(10)AB-123\" or \"[01]...\".  The\n"
     "  symbol is the shortest through code sets A, B and C, with FNC1 after elements of\n"
     "  variable length.\n"
     "  --out FILE       the PGM file (default label.pgm)\n"
     "  --module PIXELS  pixels per module, fractions allowed (default 2)\n"
     "  --height PIXELS  height of the label (default 80)\n"
     "  --quiet MODULES  quiet zone on either side (default 10)\n"
     "  --reverse        turn the label by 180 degrees\n"},
    {"decode", cmd_decode, "read GS1-128 symbols along scan lines of a PGM image",
     "kwhost decode IMAGE.pgm [--angles all|D[,D...]] [--spacing PIXELS] [--rows N[,N...]]\n"
     "                        [--check ignore|verify|strip] [--min-rows N] [--annotate OUT.ppm]"
     " [--max-pixels N] [--json]\n"
     "  Scans the image along straight lines in every direction (rows, columns and every 15\n"
     "  degrees between them, a few pixels apart).  Along each line the threshold follows the\n"
     "  light, edges are found at sub-pixel precision and each stretch between quiet zones\n"
     "  goes to libbk1d_ean128.  A symbol is reported when at least --min-rows lines\n"
     "  (default 2) read the same text with a check character that held.  Exits 1 when no\n"
     "  symbol is read.\n"
     "  --angles         directions in degrees, 0 rows, 90 columns (default all: every 15)\n"
     "  --spacing PIXELS between parallel lines (default: the smaller side / 60, at least 1)\n"
     "  --rows           scan these rows only\n"
     "  --check          check character: ignore, verify, or verify and strip (default strip)\n"
     "  --min-rows N     scan lines that must agree (default 2; 1 trusts a single line)\n"
     "  --annotate FILE  the image in colour with the lines that read each symbol and its\n"
     "                   text, as PPM\n"
     "  --max-pixels N   refuse an image of more pixels, before room is made for it\n"
     "                   (default 67108864: 8192 x 8192)\n"
     "  --json           one JSON object instead of text\n"},
    {"decode-edges", cmd_decode_edges, "decode scan lines of edge positions, JSON out",
     "kwhost decode-edges [--check ignore|verify|strip]\n"
     "  Reads scan lines from standard input, one per line: edge positions as decimal numbers\n"
     "  separated by blanks or commas, from the first bar's outer edge to the last bar's.\n"
     "  Writes one JSON object per line with success, text, check_text, check_held, reversed,\n"
     "  modules, decode_time and gs1 (the parenthesised reading, or null); a line that is not\n"
     "  numbers gets {\"success\": false, \"error\": \"...\"}.\n"
     "  --check          check character handling (default strip)\n"},
    {"grab", cmd_grab, "grab frames from the simulated sensor into PGM files",
     "kwhost grab [--settings F.ddc] [--scene IMAGE.pgm] [--sensor WxH] [--line-scan]"
     " [--colour]\n"
     "            [--mode snap|double] [--count N] [--white-balance] [--out PREFIX]\n"
     "  Opens the device with the settings file, grabs, writes each frame and closes the\n"
     "  device.  The file carries a run's settings to the next: a new file gets the device's\n"
     "  defaults, and with --sensor the image window of the whole sensor.  Reading a file the\n"
     "  device holds each value to the sensor's ranges, and the close writes every value in\n"
     "  force back: a run on a smaller sensor leaves its smaller window in the file, and the\n"
     "  next run with that file grabs that window whatever --sensor it names.  A window that\n"
     "  leaves the sensor (ILEFT + IWIDTH beyond its width, ...) is refused (-609): name a new\n"
     "  file, or change the window with kwhost settings.\n"
     "  --settings F.ddc settings file (default kwhost.ddc, created when absent)\n"
     "  --scene IMAGE    what the sensor sees (default: its test pattern)\n"
     "  --sensor WxH     sensor size (default 640x480)\n"
     "  --line-scan      a line-scan sensor\n"
     "  --colour         a Bayer mosaic sensor\n"
     "  --mode           snap and wait, or double-buffered capture (default snap)\n"
     "  --count N        frames to grab (default 1)\n"
     "  --white-balance  white-balance every frame\n"
     "  --out PREFIX     frames go to PREFIX_001.pgm, ... (default frame)\n"},
    {"caps", cmd_caps, "the device's capability list with the current values",
     "kwhost caps [--settings F.ddc] [--set ID=VALUE]...\n"
     "  Opens the device and prints its capability list: id, name, min, max, step, default\n"
     "  and current value.  --set writes a capability first (the device clamps it to the\n"
     "  setting's range and reports what it stored); closing the device writes the settings.\n"
     "  --settings F.ddc settings file (default kwhost.ddc, created when absent)\n"},
    {"settings", cmd_settings, "show or change a settings file through the device's store",
     "kwhost settings F.ddc [KEY[=VALUE]...]\n"
     "  Without keys, shows every setting of the file with its type and range; KEY shows one;\n"
     "  KEY=VALUE changes it (clamped to its range; the stored value is reported) and writes\n"
     "  the file.  A file with an unknown key is refused and left as it is.\n"
     "kwhost settings --reference\n"
     "  Prints the settings reference in Markdown (docs/settings.md): every setting with its\n"
     "  section, type, range, default, the call it reaches and what it does.\n"},
    {"version", cmd_version, "the versions of the three plug-ins",
     "kwhost version\n"
     "  Loads libkw_device, libbk1d_ean128 and libkw_dummy and prints their versions.\n"},
};

const command* find_command(const std::string& name) {
    for (const command& c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

void print_overview(std::FILE* out) {
    std::fprintf(out, "usage: kwhost [--plugin-dir DIR] COMMAND [ARGS]\n"
                      "       kwhost help [COMMAND] | kwhost COMMAND --help\n\n"
                      "Drives the camera plug-ins on a PC the way the camera's framework does.\n\n"
                      "commands:\n");
    for (const command& c : commands) std::fprintf(out, "  %-13s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\nThe plug-ins are loaded from ../lib beside the kwhost program; --plugin-dir\n"
                 "DIR or the environment setting KWHOST_PLUGIN_DIR names another folder.\n"
                 "Bad arguments exit 2, failures exit 1 with the device's code and its text.\n");
}

void print_usage(std::FILE* out, const command& c) {
    std::fprintf(out, "usage: %s", c.usage);
}

// Exit codes of kwhost.
constexpr int exit_failure = 1;
constexpr int exit_bad_arguments = 2;

// Takes --plugin-dir DIR (or --plugin-dir=DIR), which may stand anywhere, out of `args` into
// `ctx`; false when it has no value.
bool take_plugin_dir(std::vector<std::string>& args, context& ctx) {
    for (std::size_t i = 0; i < args.size();) {
        const auto at = args.begin() + static_cast<long>(i);
        if (args[i] == "--plugin-dir") {
            if (i + 1 >= args.size()) return false;
            ctx.plugin_dir = args[i + 1];
            args.erase(at, at + 2);
        } else if (args[i].rfind("--plugin-dir=", 0) == 0) {
            ctx.plugin_dir = args[i].substr(std::strlen("--plugin-dir="));
            args.erase(at);
        } else {
            ++i;
        }
    }
    return true;
}

bool is_help_word(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// The command `name`, or null after saying that there is none.
const command* find_command_or_complain(const std::string& name) {
    const command* c = find_command(name);
    if (!c) {
        std::fprintf(stderr, "kwhost: no command \"%s\"\n", name.c_str());
        print_overview(stderr);
    }
    return c;
}

// "kwhost help [COMMAND]": the overview, or the usage of one command.
int run_help(const std::vector<std::string>& topics) {
    if (topics.empty()) {
        print_overview(stdout);
        return 0;
    }
    const command* c = find_command_or_complain(topics[0]);
    if (!c) return exit_bad_arguments;
    print_usage(stdout, *c);
    return 0;
}

// Runs the command and turns each way it can fail into its message and exit code.  Standard
// output is flushed first so that the message follows what the command printed.
int run_command(const command& c, const std::vector<std::string>& args, const context& ctx) {
    try {
        return c.run(args, ctx);
    } catch (const usage_error& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kwhost %s: %s\n", c.name, e.what());
        print_usage(stderr, c);
        return exit_bad_arguments;
    } catch (const failure& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kwhost %s: %s\n", c.name, e.what());
        return exit_failure;
    } catch (int code) {
        // A device entry point's code that no call site caught.
        std::fflush(stdout);
        std::fprintf(stderr, "kwhost %s: device error: %s (%d)\n", c.name, IPL_GetErrorString(code),
                     code);
        return exit_failure;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kwhost %s: %s\n", c.name, e.what());
        return exit_failure;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    context ctx;
    if (!take_plugin_dir(args, ctx)) {
        std::fprintf(stderr, "kwhost: --plugin-dir needs a value\n");
        print_overview(stderr);
        return exit_bad_arguments;
    }
    if (args.empty()) {
        print_overview(stderr);
        return exit_bad_arguments;
    }
    const std::string name = args[0];
    args.erase(args.begin());
    if (name == "help" || is_help_word(name)) return run_help(args);
    const command* c = find_command_or_complain(name);
    if (!c) return exit_bad_arguments;
    for (const std::string& arg : args)
        if (is_help_word(arg)) {
            print_usage(stdout, *c);
            return 0;
        }
    return run_command(*c, args, ctx);
}
