// kwhost encode, decode and decode-edges: GS1-128 labels, and reading them back with the
// decoder plug-in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "cli.h"
#include "code128_symbol.h"
#include "commands.h"
#include "gs1_element.h"
#include "gs1_read.h"
#include "json.h"
#include "kw_reader.h"
#include "label.h"
#include "plugins.h"

namespace kwhost {

// Names are matched exactly, in lower case. An empty value, as from "--check=", is refused too,
// because the callers' default applies only when the option is absent.
BK1D_CHECKSUMFLAGS parse_check(const std::string& text) {
    if (text == "ignore") return BK1D_CHECKSUM_IGNORE;
    if (text == "verify") return BK1D_CHECKSUM_VERIFY;
    if (text == "strip") return BK1D_CHECKSUM_VERIFY_STRIP;
    throw usage_error("--check takes ignore, verify or strip, not \"" + text + "\"");
}

namespace {

// "0°: 12 lines (rows 30 to 96), 15°: 4 lines": the lines that read a symbol by direction.
std::string lines_by_direction(const std::vector<kw_reader::line_hit>& hits) {
    // The map puts the directions in ascending order, whatever the order of the hits.
    std::map<int, std::vector<int>> by_angle; // rows for 0°, any number otherwise
    for (const kw_reader::line_hit& hit : hits)
        by_angle[hit.line.angle].push_back(static_cast<int>(std::lround(hit.line.y0)));
    std::string text;
    for (auto& [angle, rows] : by_angle) {
        if (!text.empty()) text += ", ";
        text += std::to_string(angle) + "\u00b0: " + std::to_string(rows.size()) +
                (rows.size() == 1 ? " line" : " lines");
        if (angle == 0) {
            // A group exists only once a row has been put into it, so both iterators can be
            // dereferenced.
            const auto [top, bottom] = std::minmax_element(rows.begin(), rows.end());
            // Only the outermost rows are shown: hits in rows 30, 34 and 96 read "3 lines (rows 30
            // to 96)", with no sign of the gaps.
            text += rows.size() == 1
                        ? " (row " + std::to_string(*top) + ")"
                        : " (rows " + std::to_string(*top) + " to " + std::to_string(*bottom) + ")";
        }
    }
    return text;
}

} // namespace

void print_read(const kw_reader::symbol_read& symbol, int lines_scanned,
                const std::string& indent) {
    // One decoded line stands for the whole symbol here; the other lines that read it show up only
    // in the count and the directions.
    const kw_reader::line_read& r = symbol.read;
    std::printf("%sread on %zu of %d scan lines (%s)\n", indent.c_str(), symbol.hits.size(),
                lines_scanned, lines_by_direction(symbol.hits).c_str());
    std::printf("%s  decoded text: %s\n", indent.c_str(), printable(r.text).c_str());
    if (!r.gs1.empty())
        std::printf("%s  GS1 reading:  %s\n", indent.c_str(), r.gs1.c_str());
    else
        std::printf("%s  GS1 reading:  none (%s)\n", indent.c_str(), r.gs1_error.c_str());
    std::printf("%s  check character: %s\n", indent.c_str(), r.check_held ? "held" : "wrong");
    std::printf("%s  reversed: %s\n", indent.c_str(), r.reversed ? "yes" : "no");
    std::printf("%s  decode time: %.0f us\n", indent.c_str(), r.decode_time);
}

// A write error leaves as a failure exception, which ends the calling command at once. cmd_decode
// therefore calls this after printing and flushing the reading.
void write_annotated(const std::string& path, const grey_image& image,
                     const kw_reader::image_reading& reading) {
    std::string error;
    if (!kw_reader::write_ppm(path, kw_reader::annotate(image, reading), error))
        throw failure(error);
}

// Builds the label in steps that each need the one before: element string, symbol values, element
// widths, raster, file. Arguments are checked first, so a bad option is reported before the data
// is looked at, and the summary is printed only once the file has been written.
int cmd_encode(const args_t& args, const context&) {
    parsed_args a = parse_args(args, {{"--out", true},
                                      {"--module", true},
                                      {"--height", true},
                                      {"--quiet", true},
                                      {"--reverse", false}});
    if (a.positional.size() != 1) throw usage_error("encode takes one DATA argument");
    gs1::label_options options;
    // What decode reads back: a module of at least a pixel (a narrower one is smeared into
    // its neighbours); any quiet zone, since decode takes the image border as light.
    options.module = parse_double(a.get("--module", "2"), 1.0, 100.0, "--module");
    // Two rows at least: one row never gives the two agreeing lines decode asks for.
    options.height = static_cast<int>(parse_long(a.get("--height", "80"), 2, 10000, "--height"));
    options.quiet = parse_double(a.get("--quiet", "10"), 0.0, 100.0, "--quiet");
    options.reverse = a.has("--reverse");
    const std::string out = a.get("--out", "label.pgm");

    gs1::parse_result parsed = gs1::parse_element_string(a.positional[0]);
    if (!parsed.ok()) throw failure("not a GS1 element string: " + parsed.error);
    gs1::encoding encoded = gs1::encode_code128(gs1::to_carried(parsed.elements), true);
    if (!encoded.ok()) throw failure(encoded.error);
    std::vector<int> widths = gs1::module_widths(encoded.values);
    // The sum covers the whole symbol, stop included. A label with start, FNC1, one data character
    // and check character has 4 x 11 + 13 = 57 modules.
    int modules = 0;
    for (int w : widths) modules += w;
    // decode takes images of at most MAX_IMAGE_SIDE pixels a side and DEFAULT_MAX_PIXELS in all.
    const double width = std::ceil((modules + 2.0 * options.quiet) * options.module - 1e-9);
    // The size is tested before the raster is made, so a label that is too large costs no memory.
    // The product is taken in double, where it cannot overflow as an int could.
    if (width > kw_reader::MAX_IMAGE_SIDE ||
        width * options.height > double(kw_reader::DEFAULT_MAX_PIXELS))
        throw failure("label of " + std::to_string(static_cast<long long>(width)) + " x " +
                      std::to_string(options.height) + " pixels is larger than decode reads (" +
                      std::to_string(kw_reader::MAX_IMAGE_SIDE) + " a side, " +
                      std::to_string(kw_reader::DEFAULT_MAX_PIXELS) + " in all)");
    grey_image label = gs1::render_label(widths, options);
    std::string error;
    // Writing comes before the first line of output, so a failed write does not leave a summary of
    // a label that was not saved.
    if (!kw_reader::write_pgm(out, label, error)) throw failure(error);
    std::printf("%s: %s\n", out.c_str(), gs1::format_parenthesised(parsed.elements).c_str());
    std::printf("  %zu symbol characters with start, FNC1 and check character, %d modules "
                "with the stop\n",
                encoded.values.size(), modules);
    std::printf("  symbol values:");
    for (int v : encoded.values) std::printf(" %d", v);
    std::printf("\n  %d x %d pixels, %g pixels per module, quiet zones of %g modules%s\n",
                label.width, label.height, options.module, options.quiet,
                options.reverse ? ", turned by 180 degrees" : "");
    return 0;
}

namespace {

std::string modules_text(const std::vector<char>& modules) {
    std::string text;
    // The cast makes to_string write the number as digits; appending the char itself would put a
    // control byte into the text. Widths 2, 1 and 1 become "211".
    for (char m : modules) text += std::to_string(static_cast<unsigned char>(m));
    return text;
}

// The object is left open on purpose: the closing brace is missing so that reading_json can append
// the line, angle and corner fields. Every caller has to close it, as cmd_decode_edges does with
// its own "}".
std::string read_json(const kw_reader::line_read& r) {
    std::string json = "{\"success\": " + std::string(r.success ? "true" : "false");
    json += ", \"text\": " + json_string(r.text);
    json += ", \"check_text\": " + json_string(r.check_text);
    json += ", \"check_held\": " + std::string(r.check_held ? "true" : "false");
    json += ", \"reversed\": " + std::string(r.reversed ? "true" : "false");
    json += ", \"modules\": " + json_string(modules_text(r.modules));
    json += ", \"decode_time_us\": " + json_number(r.decode_time);
    // An empty GS1 reading becomes null rather than "", so a program can tell that there is none
    // without comparing texts.
    json += ", \"gs1\": " + (r.gs1.empty() ? std::string("null") : json_string(r.gs1));
    return json;
}

} // namespace

namespace {

std::vector<int> parse_angles(const std::string& text) {
    // The word has to be caught before parse_list, which accepts numbers only.
    if (text == "all") return kw_reader::every_direction();
    std::vector<int> angles;
    // The range ends at 179 because a line turned by 180 degrees lies over the same pixels.
    // Repeated angles are passed on as given.
    for (long a : parse_list(text, 0, 179, "--angles")) angles.push_back(static_cast<int>(a));
    return angles;
}

// A pixel coordinate to 1/100 pixel, as the JSON output gives it.
double hundredths(double v) {
    // Scaling, rounding and scaling back turns 12.3456 into 1234.56, then 1235, then 12.35.
    return std::round(v * 100.0) / 100.0;
}

std::string reading_json(const std::string& image, const kw_reader::image_reading& reading) {
    std::string json = "{\"image\": " + json_string(image) +
                       ", \"lines_scanned\": " + std::to_string(reading.lines_scanned) +
                       ", \"symbols\": [";
    for (std::size_t i = 0; i < reading.symbols.size(); ++i) {
        const kw_reader::symbol_read& s = reading.symbols[i];
        // Rows are kept for every horizontal hit, angles once each. Hits at 0 degrees in rows 30
        // and 34 and one at 15 degrees give "lines" 3, "angles_deg" [0, 15] and "rows" [30, 34].
        std::vector<int> rows, angles;
        for (const kw_reader::line_hit& hit : s.hits) {
            // Only a horizontal line lies in a single row, so y0 serves as a row number for angle
            // 0 alone. A symbol read only by slanted lines has an empty "rows" list.
            if (hit.line.angle == 0) rows.push_back(static_cast<int>(std::lround(hit.line.y0)));
            if (std::find(angles.begin(), angles.end(), hit.line.angle) == angles.end())
                angles.push_back(hit.line.angle);
        }
        std::sort(rows.begin(), rows.end());
        std::sort(angles.begin(), angles.end());
        // read_json supplies the opening brace and the first fields, and the rest of the loop body
        // adds to that same object.
        json += (i ? ", " : "") + read_json(s.read) +
                ", \"lines\": " + std::to_string(s.hits.size()) + ", \"angles_deg\": [";
        for (std::size_t k = 0; k < angles.size(); ++k)
            json += (k ? ", " : "") + std::to_string(angles[k]);
        json += "], \"rows\": [";
        for (std::size_t k = 0; k < rows.size(); ++k)
            json += (k ? ", " : "") + std::to_string(rows[k]);
        json += "], \"corners\": [";
        // The separator is made a std::string because two string literals cannot be joined with +.
        for (int k = 0; k < 4; ++k)
            json += std::string(k ? ", " : "") + "[" + json_number(hundredths(s.corners[k].x)) +
                    ", " + json_number(hundredths(s.corners[k].y)) + "]";
        // Closes the corner list and the object that read_json left open.
        json += "]}";
    }
    return json + "]}";
}

} // namespace

namespace {

// The output of one image: text, JSON or the transmitted data.
enum class output_form { text, json, raw };

void print_reading(const std::string& name, const kw_reader::image_reading& reading,
                   output_form form, bool several) {
    // JSON gives one line per image, even with an empty symbol list, so output lines can be
    // matched to the images that could be read. The raw form prints nothing for an image without
    // symbols.
    if (form == output_form::json) {
        std::printf("%s\n", reading_json(name, reading).c_str());
    } else if (form == output_form::raw) {
        // The data bytes as they are, as zbarimg --raw writes them.
        for (const kw_reader::symbol_read& s : reading.symbols) {
            // With several images each data line carries its image's name, since nothing else in
            // this form tells them apart.
            if (several) std::printf("%s: ", name.c_str());
            // The data is taken from the element widths, not from the decoded text that the other
            // two forms print.
            const std::string data = gs1::transmitted_text(s.read.modules);
            // fwrite takes the length from the string, so a NUL byte in the data does not cut it
            // short as "%s" would.
            std::fwrite(data.data(), 1, data.size(), stdout);
            std::putchar('\n');
        }
    } else {
        std::printf("%s: %zu symbol%s read (%d scan lines)\n", name.c_str(), reading.symbols.size(),
                    reading.symbols.size() == 1 ? "" : "s", reading.lines_scanned);
        for (std::size_t i = 0; i < reading.symbols.size(); ++i) {
            std::printf("%s: symbol %zu: ", name.c_str(), i + 1);
            print_read(reading.symbols[i], reading.lines_scanned, "");
        }
    }
}

} // namespace

// All arguments are checked before the decoder is loaded, then the images are handled one by one.
// An image that cannot be used is reported and the next one is tried; the exit code is the highest
// that any image gave. One image read, one unreadable and one without a symbol end in
// exit_unusable, 3.
int cmd_decode(const args_t& args, const context& ctx) {
    parsed_args a = parse_args(args, {{"--rows", true},
                                      {"--angles", true},
                                      {"--spacing", true},
                                      {"--check", true},
                                      {"--min-rows", true},
                                      {"--max-pixels", true},
                                      {"--annotate", true},
                                      {"--json", false},
                                      {"--raw", false},
                                      {"-q", false}});
    const std::vector<std::string>& images = a.positional;
    if (images.empty()) throw usage_error("decode needs an IMAGE (\"-\": standard input)");
    // The first read uses up standard input, so a second "-" would find nothing there.
    if (std::count(images.begin(), images.end(), "-") > 1)
        throw usage_error("standard input (\"-\") can be read once only");
    // There is one output path, and each further image would overwrite the picture before it.
    if (a.has("--annotate") && images.size() > 1)
        throw usage_error("--annotate takes one IMAGE only");
    if (a.has("--json") && a.has("--raw")) throw usage_error("--json and --raw exclude each other");
    const output_form form = a.has("--json")  ? output_form::json
                             : a.has("--raw") ? output_form::raw
                                              : output_form::text;
    // Either the global setting or the command's own -q is enough. It silences only the message
    // that nothing was read; unusable images are still reported.
    const bool quiet = ctx.quiet || a.has("-q");
    kw_reader::read_options options;
    options.flags = parse_check(a.get("--check", "strip"));
    options.min_lines =
        static_cast<int>(parse_long(a.get("--min-rows", "2"), 1, 100000, "--min-rows"));
    options.angles = parse_angles(a.get("--angles", "all"));
    options.spacing = parse_double(a.get("--spacing", "0"), 0.0, 10000.0, "--spacing");
    const std::string rows_text = a.get("--rows", "all");
    // An empty row list stands for all rows, so "all" adds nothing. The row test in the image loop
    // relies on this too.
    if (rows_text != "all")
        for (long r : parse_list(rows_text, 0, 1L << 20, "--rows"))
            options.rows.push_back(static_cast<int>(r));
    const long long max_pixels =
        a.has("--max-pixels") ? parse_long(a.get("--max-pixels"), 1, 1L << 30, "--max-pixels")
                              : kw_reader::DEFAULT_MAX_PIXELS;

    // One decoder serves all the images, so the plug-in is loaded once, and a usage error is
    // reported even where no plug-in can be loaded.
    auto decoder = load_decoder(plugin_dir(ctx.plugin_dir));
    int status = exit_done;
    const auto complain = [&status](int code, const std::string& message) {
        // Readings wait in the buffer of stdout; flushing them first keeps messages and readings
        // in order when both streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "kwhost decode: %s\n", message.c_str());
        // The maximum keeps a later, milder result from hiding an earlier, worse one: after 3, an
        // image with nothing read leaves 3.
        status = std::max(status, code);
    };
    for (const std::string& name : images) {
        // This name is for output only; the reader is still given "-" itself.
        const std::string shown = name == "-" ? "standard input" : name;
        grey_image image;
        std::string error;
        if (!kw_reader::read_image_file(name, image, error, max_pixels)) {
            complain(exit_unusable, error);
            continue;
        }
        // The image is refused only when none of the rows asked for lies in it. With a height of
        // 100, rows 50 and 200 go on to the reader, while row 200 alone is reported with "rows 0
        // to 99 only". Negative rows were already refused with the arguments.
        if (!options.rows.empty() && std::none_of(options.rows.begin(), options.rows.end(),
                                                  [&image](int r) { return r < image.height; })) {
            complain(exit_unusable, "--rows: " + shown + " has rows 0 to " +
                                        std::to_string(image.height - 1) + " only");
            continue;
        }
        kw_reader::image_reading reading = kw_reader::read_image(*decoder->decoder, image, options);
        // The reading is printed first: a picture that cannot be written must not lose it.
        print_reading(shown, reading, form, images.size() > 1);
        std::fflush(stdout);
        // The picture is written even when no symbol was read. A failed write throws past the
        // status kept here, which loses nothing more, as only one image is allowed with this
        // option.
        if (a.has("--annotate")) write_annotated(a.get("--annotate", ""), image, reading);
        if (!reading.symbols.empty()) continue;
        // The status is set here and not left to complain(), which is skipped when quiet; the exit
        // code must be the same either way.
        status = std::max(status, exit_nothing_read);
        if (!quiet)
            complain(exit_nothing_read, "no GS1-128 symbol read in " + shown + " (" +
                                            std::to_string(reading.lines_scanned) +
                                            " scan lines, " +
                                            std::to_string(reading.lines_decoded) +
                                            " candidate stretches decoded; a read needs " +
                                            std::to_string(options.min_lines) + " agreeing line" +
                                            (options.min_lines == 1 ? "" : "s") + ")");
    }
    return status;
}

namespace {

// The edge positions of one input line; false with `error` for anything else.
bool parse_edges(const std::string& line, std::vector<double>& edges, std::string& error) {
    // The caller uses one vector for all lines, so what the last line left must go first. After a
    // failure it holds the fields before the bad one.
    edges.clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        char c = line[pos];
        // A run of separators counts as one, so "100,,102 104" gives three positions. The carriage
        // return is among them because getline leaves it on lines that end in CR LF.
        if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
            ++pos;
            continue;
        }
        std::size_t end = line.find_first_of(" \t,\r", pos);
        if (end == std::string::npos) end = line.size();
        std::string token = line.substr(pos, end - pos);
        // Decimal numbers only: strtod alone would also take hexadecimal ones ("0x1p3").
        char* stop = nullptr;
        // The token is a copy ending in NUL, so strtod must stop exactly there. "1.2.3" stops at
        // the second point and "-" at its start, and both are refused; "1e999" is read to its end
        // but is infinite.
        double value = std::strtod(token.c_str(), &stop);
        if (token.find_first_not_of("0123456789+-.eE") != std::string::npos || *stop != '\0' ||
            !std::isfinite(value)) {
            // Every earlier field added one position, so the count plus one is the field's number:
            // in "100 abc 104" the error names field 2.
            error = "not an edge position: \"" + printable(token) + "\" (field " +
                    std::to_string(edges.size() + 1) + ")";
            return false;
        }
        edges.push_back(value);
        pos = end;
    }
    if (edges.empty()) {
        error = "no edge positions";
        return false;
    }
    return true;
}

} // namespace

// Each input line gets exactly one line of JSON, a blank or malformed one included, so a program
// can pair answers with its questions. Bad lines do not change the exit code, which is 0 once the
// arguments are accepted and the decoder is loaded.
int cmd_decode_edges(const args_t& args, const context& ctx) {
    parsed_args a = parse_args(args, {{"--check", true}});
    if (!a.positional.empty()) throw usage_error("decode-edges reads standard input only");
    const BK1D_CHECKSUMFLAGS flags = parse_check(a.get("--check", "strip"));
    auto decoder = load_decoder(plugin_dir(ctx.plugin_dir));
    std::string line;
    std::vector<double> edges;
    while (std::getline(std::cin, line)) {
        std::string error;
        if (!parse_edges(line, edges, error)) {
            std::printf("{\"success\": false, \"error\": %s}\n", json_string(error).c_str());
        } else {
            std::printf("%s}\n",
                        read_json(kw_reader::read_line(*decoder->decoder, edges, flags)).c_str());
        }
        // Flushing after each answer lets a program on the other end of a pipe wait for it before
        // sending its next line; without it both sides could wait forever.
        std::fflush(stdout);
    }
    return 0;
}

} // namespace kwhost
