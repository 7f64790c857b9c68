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
#include "kw_reader.h"
#include "kw_version.h"

namespace {

using namespace kwhost;

// Reads the command line, runs one subcommand from a static table and turns its outcome into a
// message and an exit code. main moves --plugin-dir and a leading -q into a context, takes the
// next word as the command name, answers help and --version itself and hands the rest to
// run_command. run_command calls the table's function pointer and translates what it throws. Usage
// errors found by main or thrown as usage_error by a command end in usage(). The order in main
// matters: the global options must be gone before args[0] is read as the name.
struct command {
    const char* name;
    int (*run)(const args_t&, const context&);
    const char* summary;
    const char* usage; // the options, one per line after the first
};

// The one list of commands: find_command looks names up here and print_overview prints it in this
// order, so a new entry is dispatched and listed without further code. A usage text starts right
// after "usage: ", which print_usage adds, and brings its own final newline.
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
     "  variable length.  A label that kwhost decode could not read is refused: modules\n"
     "  narrower than a pixel, or wider than 32768 or more than 67108864 pixels in all.\n"
     "  The quiet zone may be 0: decode takes the border as light.\n"
     "  --out FILE       the PGM file (default label.pgm)\n"
     "  --module PIXELS  pixels per module, fractions allowed, 1 to 100 (default 2)\n"
     "  --height PIXELS  height of the label, 2 to 10000 (default 80)\n"
     "  --quiet MODULES  quiet zone on either side, 0 to 100 (default 10)\n"
     "  --reverse        turn the label by 180 degrees\n"},
    {"decode", cmd_decode, "read GS1-128 symbols along scan lines of PGM, PNG or JPEG images",
     "kwhost decode IMAGE... [--angles all|D[,D...]] [--spacing PIXELS] [--rows N[,N...]]\n"
     "                       [--check ignore|verify|strip] [--min-rows N] [--max-pixels N]\n"
     "                       [--annotate OUT.ppm] [--json | --raw] [-q]\n"
     "  Reads each IMAGE (\"-\": standard input), a PGM (P5, P2), PNG or JPEG file (PNG and\n"
     "  JPEG when kwhost was built with libpng and libjpeg; colour is turned to grey), and\n"
     "  scans it along straight lines in every direction (rows, columns and every 15 degrees\n"
     "  between them, a few pixels apart).  Along each line the threshold follows the light,\n"
     "  edges are found at sub-pixel precision and each stretch between quiet zones goes to\n"
     "  libbk1d_ean128.  A symbol is reported when at least --min-rows lines (default 2) read\n"
     "  the same text with a check character that held.  Each result starts with its file's\n"
     "  name.  Exits 0 when every image gave a symbol, 1 when one gave none, 3 when one could\n"
     "  not be used (the others are still read).  Around a stretch that read on too few\n"
     "  lines, refine lines turned by 1 to 7 degrees and offset are scanned: they count\n"
     "  toward --min-rows and can show in angles_deg even with --angles 0.  A line between\n"
     "  two lines without bars is not scanned.\n"
     "  --angles         directions in degrees, 0 rows, 90 columns (default all: every 15)\n"
     "  --spacing PIXELS between parallel lines (default 8, or the smaller side / 30 if less)\n"
     "  --rows           scan these rows only (overrides --angles and --spacing)\n"
     "  --check          check character: ignore, verify, or verify and strip (default strip)\n"
     "  --min-rows N     scan lines that must agree (default 2; 1 trusts a single line)\n"
     "  --max-pixels N   larger images are refused before they are decompressed\n"
     "                   (default 67108864)\n"
     "  --annotate FILE  the image in colour with the lines that read each symbol, the\n"
     "                   outline of its corners and its text, as PPM (one IMAGE only)\n"
     "  --json           one JSON object per image instead of text, each symbol with the\n"
     "                   four corners of its area (\"corners\": [[x, y], ...], pixels)\n"
     "  --raw            each symbol's data as transmitted, one line per symbol: FNC1 between\n"
     "                   elements as GS (0x1D), as zbarimg --raw prints it (with several\n"
     "                   images, \"IMAGE: \" before each line)\n"
     "  -q               no message when nothing is read (the exit code says it)\n"},
    {"decode-edges", cmd_decode_edges, "decode scan lines of edge positions, JSON out",
     "kwhost decode-edges [--check ignore|verify|strip]\n"
     "  Reads scan lines from standard input, one per line: edge positions as decimal numbers\n"
     "  separated by blanks or commas, from the first bar's outer edge to the last bar's.\n"
     "  Writes one JSON object per line with success, text, check_text, check_held, reversed,\n"
     "  modules, decode_time_us and gs1 (the parenthesised reading, or null); a line that is\n"
     "  not numbers gets {\"success\": false, \"error\": \"...\"}.  The check and the GS1\n"
     "  reading are judged from the symbol's own modules (up to its stop).\n"
     "  --check          check character handling (default strip)\n"},
    {"grab", cmd_grab, "grab frames from the simulated sensor into PGM files",
     "kwhost grab [--settings F.ddc] [--scene IMAGE] [--sensor WxH] [--line-scan]"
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
     "  --scene IMAGE    what the sensor sees, an image file (default: its test pattern)\n"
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

// Compares whole names, case included, and returns a pointer into the static table, valid for the
// whole run. Null means no such command; main and run_help turn it into a usage error.
const command* find_command(const std::string& name) {
    for (const command& c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

// The exit codes are spelled out as text here while the code returns the exit_ constants, so a
// change to one of those numbers must be made in both places.
void print_overview(std::FILE* out) {
    std::fprintf(out, "usage: kwhost [--plugin-dir DIR] [-q] COMMAND [ARGS]\n"
                      "       kwhost help [COMMAND] | kwhost COMMAND -h | kwhost -h | kwhost "
                      "--version\n\n"
                      "Drives the camera plug-ins on a PC the way the camera's framework does.\n\n"
                      "commands:\n");
    // The longest name, decode-edges, has 12 characters; a name of more than 13 would push its
    // summary out of the column.
    for (const command& c : commands) std::fprintf(out, "  %-13s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\nThe plug-ins are loaded from ../lib beside the kwhost program; --plugin-dir\n"
                 "DIR or the environment setting KWHOST_PLUGIN_DIR names another folder.\n"
                 "Images this kwhost reads: %s.\n"
                 "-q: no message when nothing is read.\n\n"
                 "exit codes, the same for every command:\n"
                 "  0  read, or done\n"
                 "  1  nothing read (decode, demo)\n"
                 "  2  bad arguments: one line names the problem\n"
                 "  3  an input, a file or the device that cannot be used: the message, and the\n"
                 "     device's code with its text\n",
                 kw_reader::image_formats().c_str());
}

void print_usage(std::FILE* out, const command& c) {
    std::fprintf(out, "usage: %s", c.usage);
}

// A usage error: one line with the problem and where the usage is.
int usage(const std::string& where, const std::string& problem, const std::string& topic) {
    // Redirected standard output is usually buffered in full; without the flush, earlier output
    // could land after the message when both go to one file.
    std::fflush(stdout);
    // With where "kwhost decode" and topic "decode" the line ends in (see kwhost help decode); an
    // empty topic drops the extra blank and points to the general help.
    std::fprintf(stderr, "%s: %s (see kwhost help%s%s)\n", where.c_str(), problem.c_str(),
                 topic.empty() ? "" : " ", topic.c_str());
    return exit_usage;
}

// Takes --plugin-dir DIR (or --plugin-dir=DIR), which may stand anywhere, out of `args` into
// `ctx`; false when it has no value.  ("--" does not end this search: no command takes a
// positional argument named so.)
bool take_plugin_dir(std::vector<std::string>& args, context& ctx) {
    // `i` moves on only past an argument that stays: after an erase the next one already stands at
    // `i`. When the option is repeated, the last folder wins.
    for (std::size_t i = 0; i < args.size();) {
        // Made anew in each round, because erase invalidates iterators from that point on.
        const auto at = args.begin() + static_cast<long>(i);
        if (args[i] == "--plugin-dir") {
            // The next argument is taken as the folder whatever it looks like, so --plugin-dir -q
            // names a folder "-q"; only the end of the list counts as a missing value.
            if (i + 1 >= args.size()) return false;
            ctx.plugin_dir = args[i + 1];
            // The range excludes its end: this removes the option and its value, two arguments.
            // The folder has to be copied first, since the erase removes it from the list.
            args.erase(at, at + 2);
        } else if (args[i].rfind("--plugin-dir=", 0) == 0) {
            // --plugin-dir= with nothing after it leaves an empty string, which stands for the
            // default folder.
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

// "kwhost help [COMMAND]": the overview, or the usage of one command.
int run_help(const std::vector<std::string>& topics) {
    if (topics.empty()) {
        print_overview(stdout);
        return 0;
    }
    // Looks at the first word and ignores the rest: help decode caps prints the usage of decode.
    const command* c = find_command(topics[0]);
    if (!c) return usage("kwhost help", "no command \"" + topics[0] + "\"", "");
    print_usage(stdout, *c);
    return exit_done;
}

// Runs the command and turns each way it can fail into its message and exit code.  Standard
// output is flushed first so that the message follows what the command printed.
int run_command(const command& c, const std::vector<std::string>& args, const context& ctx) {
    // The clauses are tried from top to bottom, so the specific types must stand before
    // std::exception, which would catch them first if they derive from it. Without an exception
    // the command's own exit code passes through unchanged.
    try {
        return c.run(args, ctx);
    } catch (const usage_error& e) {
        return usage(std::string("kwhost ") + c.name, e.what(), c.name);
    } catch (const nothing_read& e) {
        std::fflush(stdout);
        // A -q before the command silences this message but not those of the other clauses; the
        // exit code still tells that nothing was read.
        if (!ctx.quiet) std::fprintf(stderr, "kwhost %s: %s\n", c.name, e.what());
        return exit_nothing_read;
    } catch (const failure& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kwhost %s: %s\n", c.name, e.what());
        return exit_unusable;
    } catch (int code) {
        // A device entry point's code that no call site caught.
        std::fflush(stdout);
        // A thrown int is no std::exception and would slip past the last clause and end the
        // program through std::terminate, so it has a clause of its own. The code is printed
        // beside its text.
        std::fprintf(stderr, "kwhost %s: device error: %s (%d)\n", c.name, IPL_GetErrorString(code),
                     code);
        return exit_unusable;
    } catch (const std::exception& e) {
        // Library errors such as std::bad_alloc end here and share the exit code of a failure.
        std::fflush(stdout);
        std::fprintf(stderr, "kwhost %s: %s\n", c.name, e.what());
        return exit_unusable;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    context ctx;
    // Runs first because the option may stand before the command name, where it would otherwise be
    // read as the name. No command is known yet, hence the empty topic.
    if (!take_plugin_dir(args, ctx)) return usage("kwhost", "--plugin-dir needs a value", "");
    // Takes -q in front of the command only: kwhost -q decode a.pgm sets ctx.quiet, while in
    // kwhost decode -q a.pgm the word stays in args for cmd_decode.
    while (!args.empty() && args[0] == "-q") {
        ctx.quiet = true;
        args.erase(args.begin());
    }
    if (args.empty()) return usage("kwhost", "no command given", "");
    // A copy, because the erase below shifts the next argument into args[0].
    const std::string name = args[0];
    args.erase(args.begin());
    // Prints the host's own version without loading a plug-in; the version command is a separate
    // entry in the table.
    if (name == "--version") {
        // A --plugin-dir has been removed by now, so it does not count as an argument here.
        if (!args.empty()) return usage("kwhost", "--version takes no arguments", "");
        std::printf("kwhost %s\n", KW_VERSION);
        return exit_done;
    }
    // help is no entry in the table, so it must be caught before find_command reports it as
    // unknown. -h COMMAND works like help COMMAND.
    if (name == "help" || is_help_word(name)) return run_help(args);
    const command* c = find_command(name);
    if (!c) return usage("kwhost", "no command \"" + name + "\"", "");
    // The list is searched before the command starts, so kwhost decode a.pgm -h prints the usage
    // and reads no image. Arguments from -- on are left alone: kwhost decode -- -h hands -h to the
    // command.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (is_help_word(arg)) {
            print_usage(stdout, *c);
            return exit_done;
        }
    }
    return run_command(*c, args, ctx);
}
