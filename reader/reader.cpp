// Reading symbols with the decoder plug-in.
#include "kw_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "code128.h"
#include "code128_symbol.h"
#include "gs1_read.h"
#include "scan.h"

namespace kw_reader {

line_read read_line(const decoder_1d_interface& decoder, const std::vector<double>& edges,
                    BK1D_CHECKSUMFLAGS flags, int row) {
    line_read out;
    bk1d_result result;
    result.scan_line = row;
    result.edges = edges;
    result.source = "kwhost";
    if (!decoder.decode(result, flags, nullptr, 0, nullptr)) return out;
    auto found = result.candidates.find("ean128");
    if (found == result.candidates.end()) return out;
    const bk1d_candidate_result& c = found->second;
    out.success = true;
    out.text = c.text;
    out.check_text = c.check_text;
    out.reversed = c.reversed;
    out.modules = c.modules;
    out.decode_time = c.decode_time;
    // By value, whatever the flags: a wrong check character can render like the right one.
    // The symbol values are worked out once, for the check and the GS1 reading.
    const std::vector<int> values = gs1::symbol_values(c.modules);
    out.check_held = gs1::check_value_holds(values);
    gs1::reading reading = gs1::read_gs1_values(values);
    out.gs1 = reading.text;
    out.gs1_error = reading.error;
    return out;
}

namespace {

// The edges of a stretch moved so that its module size is the same all along it: a label
// seen at a slant, or wrapped round a can or a bottle (the decoder refuses a line whose
// characters differ much in size).  The size of each character window (11 modules; the stop
// 13) is fitted over the stretch by a parabola (a straight line when there are fewer than five
// windows), and each position x becomes the integral of mean size / fitted size up to x.  The
// windows are counted from the start of the stretch, or with `from_end` from its end (a symbol
// that lies against the line).  Empty when the fit gives nothing to even out.
std::vector<double> evened(const std::vector<double>& edges, bool from_end) {
    std::vector<double> e = edges;
    if (from_end) {
        std::reverse(e.begin(), e.end());
        for (double& x : e) x = -x;
    }
    const std::size_t n = e.size();
    constexpr std::size_t frame = code128::FRAME_EDGES, chars = code128::CHAR_ELEMENTS,
                          stop_elements = code128::STOP_ELEMENTS;
    if (n < frame + chars || (n - frame) % chars != 0) return {};
    // Sums for the least-squares fit of size = c0 + c1 t + c2 t^2, t = (centre - mid) / half.
    const double mid = 0.5 * (e.front() + e.back()), half = 0.5 * (e.back() - e.front());
    if (!(half > 0.0)) return {};
    double st[5] = {0, 0, 0, 0, 0}, sy[3] = {0, 0, 0}, total = 0.0;
    int count = 0;
    for (std::size_t first = 0; first + stop_elements < n; first += chars) {
        const bool stop = first + stop_elements == n - 1;
        const std::size_t last = first + (stop ? stop_elements : chars);
        const double size =
            (e[last] - e[first]) / (stop ? code128::STOP_MODULES : code128::CHAR_MODULES);
        const double t = (0.5 * (e[first] + e[last]) - mid) / half;
        double power = 1.0;
        for (int k = 0; k < 5; ++k, power *= t) {
            st[k] += power;
            if (k < 3) sy[k] += power * size;
        }
        total += size;
        ++count;
        if (stop) break;
    }
    const double ms = total / count;
    double c[3] = {ms, 0.0, 0.0};
    if (count >= 5) { // the normal equations, by Cramer's rule
        const double m[3][3] = {
            {st[0], st[1], st[2]}, {st[1], st[2], st[3]}, {st[2], st[3], st[4]}};
        auto det = [](const double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double d = det(m);
        if (!(std::fabs(d) > 1e-12)) return {};
        for (int k = 0; k < 3; ++k) {
            double mk[3][3];
            for (int r = 0; r < 3; ++r)
                for (int q = 0; q < 3; ++q) mk[r][q] = q == k ? sy[r] : m[r][q];
            c[k] = det(mk) / d;
        }
    } else {
        const double var = st[2] / count - (st[1] / count) * (st[1] / count);
        if (!(var > 0.0)) return {};
        c[1] = (sy[1] / count - (st[1] / count) * (sy[0] / count)) / var;
        c[0] = sy[0] / count - c[1] * st[1] / count;
    }
    auto size_at = [&](double x) {
        const double t = (x - mid) / half;
        return c[0] + t * (c[1] + t * c[2]);
    };
    // Nothing to even out, or a fit that does not stay well above zero over the stretch.
    double lowest = size_at(e.front()), highest = lowest;
    for (int k = 1; k <= 8; ++k) {
        const double v = size_at(e.front() + (e.back() - e.front()) * k / 8.0);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    if (!(lowest > 0.3 * ms) || highest - lowest < 0.05 * ms) return {};
    // x' = integral of ms / size, by Simpson's rule between neighbouring edges.
    std::vector<double> out(n);
    out[0] = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double a = e[i - 1], b = e[i];
        out[i] =
            out[i - 1] +
            (b - a) / 6.0 * (ms / size_at(a) + 4.0 * ms / size_at(0.5 * (a + b)) + ms / size_at(b));
    }
    if (from_end) {
        std::reverse(out.begin(), out.end());
        for (double& x : out) x = -x;
    }
    return out;
}

// The edges of a stretch with the bars made as wide as the symbol says they are: ink spread
// (or a threshold off the middle) widens every bar and narrows every space by the same length,
// while the distance from an edge to the next edge of the same kind stays.  Either end of a
// GS1-128 symbol, whichever way it lies, is a bar of 2 modules, a space of 1 and a bar of 1
// (the start character's first elements, and the stop pattern's last ones), so each end gives
// the spread twice: the 2-module bar less 2/3 of it with its space, the 1-module bar less half
// of it with its space.  Empty when the spread is too small to matter or more than the
// estimate can tell (half a module).
std::vector<double> despread(const std::vector<double>& e) {
    const std::size_t n = e.size();
    if (n < static_cast<std::size_t>(code128::FRAME_EDGES + code128::CHAR_ELEMENTS)) return {};
    auto from_end = [](double w0, double w1, double w2) {
        return 0.5 * ((w0 - 2.0 * (w0 + w1) / 3.0) + (w2 - 0.5 * (w1 + w2)));
    };
    const double spread =
        0.5 * (from_end(e[1] - e[0], e[2] - e[1], e[3] - e[2]) +
               from_end(e[n - 1] - e[n - 2], e[n - 2] - e[n - 3], e[n - 3] - e[n - 4]));
    const double module = 0.25 * ((e[3] - e[0]) / 4.0 + (e[n - 1] - e[n - 4]) / 4.0 +
                                  (e[2] - e[0]) / 3.0 + (e[n - 1] - e[n - 3]) / 3.0);
    if (!(std::fabs(spread) > 0.08 * module) || !(std::fabs(spread) < 0.5 * module)) return {};
    std::vector<double> out = e;
    for (std::size_t i = 0; i < n; ++i) out[i] += (i % 2 == 0 ? 0.5 : -0.5) * spread;
    return out;
}

// Whether either end of a stretch spells a Code 128 start character or stop pattern, read
// either way: only such a stretch that did not read is worth lines around it.
bool code128_ends(const std::vector<double>& e) {
    const std::size_t n = e.size();
    constexpr std::size_t chars = code128::CHAR_ELEMENTS, stop = code128::STOP_ELEMENTS;
    if (n < stop + 1) return false;
    // The modules of `count` elements from position `first`, stepping by `step` (-1: backwards).
    auto value = [&e](std::size_t first, int step, std::size_t count, int modules) {
        int widths[code128::STOP_ELEMENTS];
        const double length =
            std::fabs(e[first + step * static_cast<std::ptrdiff_t>(count)] - e[first]);
        if (!(length > 0.0)) return -1;
        for (std::size_t i = 0; i < count && i < code128::CHAR_ELEMENTS; ++i) {
            const double w = std::fabs(e[first + step * static_cast<std::ptrdiff_t>(i + 1)] -
                                       e[first + step * static_cast<std::ptrdiff_t>(i)]);
            widths[i] = static_cast<int>(w * modules / length + 0.5);
        }
        return code128::pattern_value(widths);
    };
    auto is_start = [](int v) {
        return v == code128::START_A || v == code128::START_B || v == code128::START_C;
    };
    return is_start(value(0, 1, chars, code128::CHAR_MODULES)) ||
           is_start(value(n - 1, -1, chars, code128::CHAR_MODULES)) ||
           value(n - 1 - stop, 1, stop, code128::STOP_MODULES) == code128::STOP ||
           value(stop, -1, stop, code128::STOP_MODULES) == code128::STOP;
}

} // namespace

// The smallest label worth reading is about 16 pixels tall, so lines at most 8 pixels apart
// cross it twice in every direction, however large the picture; a picture less than 240
// pixels high or wide gets about 30 lines across it.
constexpr double MAX_SPACING = 8.0;

std::vector<int> every_direction() {
    std::vector<int> angles;
    for (int a = 0; a < 180; a += 15) angles.push_back(a);
    return angles;
}

double default_spacing(const grey_image& image) {
    return std::min(MAX_SPACING,
                    std::max(1.0, std::round(std::min(image.width, image.height) / 30.0)));
}

namespace {

// One image read line by line: the reads so far by text.
class line_scanner {
public:
    line_scanner(const decoder_1d_interface& decoder, const grey_image& image,
                 const read_options& options)
        : decoder_(decoder), image_(image), options_(options), noise_(noise_level(image)),
          tiles_(image, noise_) {}

    // Reads along the line and files what it read: NO_BARS when the line holds no stretch of
    // bars at all (flat, or too little contrast), BARS when none of them may be a symbol, and
    // SYMBOL when one may be (read or not).  Only the part of the line that crosses busy
    // tiles, and a margin for the quiet zones and the threshold's window, is sampled.
    enum seen { NO_BARS, BARS, SYMBOL };
    // With `near`, only the samples within `reach` of the pixel (x, y) on the line are looked at.
    seen scan(const scan_line& whole, image_reading& reading, const point* near = nullptr,
              double reach = 0.0) {
        int from = 0, to = whole.length;
        scan_line part = whole;
        int first = 0, last = whole.length;
        if (near) {
            const bool along_x = std::fabs(whole.dx) == 1.0;
            const double at = along_x ? (near->x - whole.x0) / whole.dx + 0.5
                                      : (near->y - whole.y0) / whole.dy + 0.5;
            first = std::max(0, static_cast<int>(at - reach));
            last = std::min(whole.length, static_cast<int>(at + reach) + 1);
            if (last - first < MIN_SYMBOL_SAMPLES) return NO_BARS;
            part.x0 += first * whole.dx;
            part.y0 += first * whole.dy;
            part.length = last - first;
        }
        // A line beside or turned from one that read may be a line already scanned: the part
        // of it scanned before is not scanned, nor counted, again.
        std::vector<std::pair<int, int>>& scanned = scanned_[line_key(whole)];
        for (const auto& span : scanned)
            if (span.first <= first && last <= span.second) return NO_BARS;
        scanned.emplace_back(first, last);
        ++reading.lines_scanned;
        if (!tiles_.span(part, SPAN_MARGIN, MIN_SYMBOL_SAMPLES, from, to)) return NO_BARS;
        scan_line line = part;
        line.x0 += from * line.dx;
        line.y0 += from * line.dy;
        line.length = to - from;
        const unsigned char* samples;
        if (line.dy == 0.0 && line.dx == 1.0) { // a row: no copy
            samples = image_.row(static_cast<int>(line.y0)) + static_cast<int>(line.x0);
        } else {
            sample_line(image_, line, levels_);
            samples = levels_.data();
        }
        const line_edges edges = find_edges(samples, line.length, noise_, FIRST_REACH);
        if (edges.edges.size() < 20) return NO_BARS;
        std::vector<std::string> texts_here; // a line counts once per text
        const std::size_t failed_before = failed_.size();
        read_stretches(line, edges, texts_here, reading);
        // Bars that gave no text may lie under a bright spot of reflected light, where the
        // light and dark of the wider window leave their threshold above the bars, or be
        // spaces that ink spread and blur keep below the light level: the same line again with
        // the threshold's window one block either way.
        if (texts_here.empty())
            read_stretches(line, find_edges_again(samples, line.length, SECOND_REACH), texts_here,
                           reading);
        return texts_here.empty() && failed_.size() == failed_before ? BARS : SYMBOL;
    }

    // The stretches of the line that may be symbols, read.  Beyond the part of the line that
    // is sampled it crosses only flat tiles, for at least SPAN_MARGIN samples: it ends there
    // as it would at the border (which counts as light).
    void read_stretches(const scan_line& line, const line_edges& edges,
                        std::vector<std::string>& texts_here, image_reading& reading) {
        for (const std::vector<double>& stretch : find_symbols(edges, line.length)) {
            ++reading.lines_decoded;
            line_read read =
                read_stretch(stretch, line.angle == 0 ? static_cast<int>(line.y0) : -1);
            if (!read.success && code128_ends(stretch))
                failed_.push_back({line, stretch.front(), stretch.back()});
            if (!read.success || !read.check_held || read.text.empty()) continue;
            if (std::find(texts_here.begin(), texts_here.end(), read.text) != texts_here.end())
                continue;
            texts_here.push_back(read.text);
            // Parts of one line scanned apart count as one line.
            if (!counted_[read.text].insert(line_key(line)).second) continue;
            symbol_read& symbol = by_text_[read.text];
            if (symbol.hits.empty()) symbol.read = read;
            symbol.hits.push_back({line, stretch.front(), stretch.back()});
        }
    }

    // The lines of one direction: every other line first, then those between them that have
    // a neighbour with bars on it (a label is wider than two lines' spacing, so the rest
    // cross none).
    void scan_direction(const std::vector<scan_line>& lines, image_reading& reading) {
        std::vector<char> seen_on(lines.size(), NO_BARS);
        for (std::size_t i = 0; i < lines.size(); i += 2) seen_on[i] = scan(lines[i], reading);
        for (std::size_t i = 1; i < lines.size(); i += 2)
            if (seen_on[i - 1] >= NEIGHBOUR ||
                (i + 1 < lines.size() && seen_on[i + 1] >= NEIGHBOUR))
                scan(lines[i], reading);
    }

    // A symbol read by fewer lines than the agreement needs may lie a few degrees off every
    // direction scanned, so that only a line or two cross it whole: lines at up to
    // REFINE_DEGREES either side of each line that read it, through the middle of its stretch,
    // and lines beside it in its direction, each over the stretch and a margin only.  When
    // nothing reached the agreement, the same around the longest stretches that did not read
    // at all (a line that leaves the symbol through its bars before the end), turned by every
    // other degree.
    void refine(image_reading& reading) {
        std::vector<line_hit> around;
        bool agreed = false;
        for (const auto& entry : by_text_) {
            if (static_cast<int>(entry.second.hits.size()) >= options_.min_lines)
                agreed = true;
            else
                around.insert(around.end(), entry.second.hits.begin(), entry.second.hits.end());
        }
        const std::size_t read_hits = around.size();
        if (!agreed) {
            std::stable_sort(
                failed_.begin(), failed_.end(),
                [](const line_hit& a, const line_hit& b) { return a.to - a.from > b.to - b.from; });
            failed_.resize(std::min<std::size_t>(failed_.size(), REFINE_FAILED));
            around.insert(around.end(), failed_.begin(), failed_.end());
        }
        for (std::size_t h = 0; h < around.size(); ++h) {
            const line_hit& hit = around[h];
            // Around a stretch that did not read, every other degree.
            const int step = h < read_hits ? 1 : 2;
            const double middle = 0.5 * (hit.from + hit.to);
            const double x = hit.line.x(middle), y = hit.line.y(middle);
            // A turned line leaves the symbol a little beyond the stretch's ends: no further
            // than the stretch's half length and a quiet zone's worth from its middle.
            const point centre{x, y};
            const double reach =
                0.6 * (hit.to - hit.from) * std::hypot(hit.line.dx, hit.line.dy) + SPAN_MARGIN;
            for (int turn = -REFINE_DEGREES + (step - 1); turn <= REFINE_DEGREES; turn += step) {
                scan_line line;
                if (turn != 0 &&
                    line_through(image_.width, image_.height, hit.line.angle + turn, x, y, line))
                    scan(line, reading, &centre, reach / std::hypot(line.dx, line.dy));
            }
            // Lines beside it in the same direction, closer than the spacing: where a label's
            // bars read well only along part of their height.
            const double length = std::hypot(hit.line.dx, hit.line.dy);
            const double nx = -hit.line.dy / length, ny = hit.line.dx / length;
            for (int offset :
                 {-REFINE_OFFSET, REFINE_OFFSET, -2 * REFINE_OFFSET, 2 * REFINE_OFFSET}) {
                scan_line line;
                const point beside{x + offset * nx, y + offset * ny};
                if (line_through(image_.width, image_.height, hit.line.angle, beside.x, beside.y,
                                 line))
                    scan(line, reading, &beside, reach / length);
            }
        }
    }

    // The texts read on enough lines, most lines first, each with its corners.
    void report(image_reading& reading) const {
        for (const auto& entry : by_text_)
            if (static_cast<int>(entry.second.hits.size()) >= std::max(1, options_.min_lines)) {
                reading.symbols.push_back(entry.second);
                set_corners(reading.symbols.back());
            }
        std::stable_sort(reading.symbols.begin(), reading.symbols.end(),
                         [](const symbol_read& a, const symbol_read& b) {
                             return a.hits.size() > b.hits.size();
                         });
    }

private:
    // The corners of the area that the lines of the symbol's most frequent direction read:
    // the two of those lines farthest apart across that direction.
    static void set_corners(symbol_read& symbol) {
        std::map<int, int> per_angle;
        for (const line_hit& hit : symbol.hits) ++per_angle[hit.line.angle];
        int angle = symbol.hits.front().line.angle, most = 0;
        for (const auto& entry : per_angle)
            if (entry.second > most) {
                angle = entry.first;
                most = entry.second;
            }
        const line_hit *low = nullptr, *high = nullptr;
        double low_across = 0.0, high_across = 0.0;
        for (const line_hit& hit : symbol.hits) {
            if (hit.line.angle != angle) continue;
            // Across the direction: the line's start on the normal (-dy, dx).
            const double across = -hit.line.dy * hit.line.x0 + hit.line.dx * hit.line.y0;
            if (!low || across < low_across) {
                low = &hit;
                low_across = across;
            }
            if (!high || across > high_across) {
                high = &hit;
                high_across = across;
            }
        }
        auto at = [](const line_hit& hit, double position) {
            return point{hit.line.x(position), hit.line.y(position)};
        };
        symbol.corners[0] = at(*low, low->from);
        symbol.corners[1] = at(*low, low->to);
        symbol.corners[2] = at(*high, high->to);
        symbol.corners[3] = at(*high, high->from);
    }

    static constexpr int REFINE_DEGREES = 7;
    static constexpr int FIRST_REACH = 5, SECOND_REACH = 1;
    static constexpr int REFINE_OFFSET = 2; // pixels between the lines beside one that read
    static constexpr int NEIGHBOUR = BARS;
    static constexpr int SPAN_MARGIN = 64;          // samples either side of the busy tiles
    static constexpr int MIN_SYMBOL_SAMPLES = 32;   // samples on busy tiles that a symbol needs
    static constexpr std::size_t REFINE_FAILED = 8; // failed stretches looked around at most

    // The decoder's read of a stretch; failing that, of the stretch with its bars made as
    // wide as its ends say (ink spread), with its modules evened (a label seen at a slant or
    // on a curved surface: its modules change size along the line) and with both.
    line_read read_stretch(const std::vector<double>& stretch, int row) const {
        line_read read;
        // The edges as they are, then with the bars made thinner.
        auto attempt = [&](const std::vector<double>& edges) {
            if (edges.empty()) return;
            read = read_line(decoder_, edges, options_.flags, row);
            if (read.success) return;
            const std::vector<double> thinner = despread(edges);
            if (!thinner.empty()) read = read_line(decoder_, thinner, options_.flags, row);
        };
        attempt(stretch);
        // The evened edges only where the stretch did not read as it is.
        for (bool from_end : {false, true})
            if (!read.success) attempt(evened(stretch, from_end));
        return read;
    }

    const decoder_1d_interface& decoder_;
    const grey_image& image_;
    const read_options& options_;
    const double noise_;
    const busy_tiles tiles_;
    std::vector<unsigned char> levels_;
    // A line by its direction and its offset across that direction, to a quarter pixel.
    using line_id = std::pair<int, long>;
    static line_id line_key(const scan_line& line) {
        const double across =
            (-line.dy * line.x0 + line.dx * line.y0) / std::hypot(line.dx, line.dy);
        return {line.angle, std::lround(4.0 * across)};
    }

    std::map<std::string, symbol_read> by_text_;
    std::map<line_id, std::vector<std::pair<int, int>>> scanned_; // the parts scanned of each
    std::map<std::string, std::set<line_id>> counted_;            // the lines that read each text
    std::vector<line_hit> failed_; // stretches that the decoder did not read
};

} // namespace

image_reading read_image(const decoder_1d_interface& decoder, const grey_image& image,
                         const read_options& options) {
    image_reading reading;
    line_scanner scanner(decoder, image, options);
    if (!options.rows.empty()) {
        for (int y : options.rows)
            if (y >= 0 && y < image.height) scanner.scan(row_line(image.width, y), reading);
    } else {
        const double spacing = options.spacing > 0.0 ? options.spacing : default_spacing(image);
        for (int angle : options.angles)
            scanner.scan_direction(scan_lines(image.width, image.height, angle, spacing), reading);
        if (options.refine) scanner.refine(reading);
    }
    scanner.report(reading);
    return reading;
}

} // namespace kw_reader
