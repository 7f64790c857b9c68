// Scan lines: their placement over the image, sampling, edges on a threshold that follows the
// light, and symbol stretches between quiet zones.
#include "scan.h"

#include <algorithm>
#include <cmath>

#include "code128.h"

namespace kw_reader {

namespace {

constexpr int MIN_CONTRAST = 32;       // grey levels between dark and light, at the least
constexpr double NOISE_CONTRAST = 6.5; // ... and this many times the image noise
constexpr double MARGIN = 0.08;        // share of the local contrast a change must pass by
constexpr int BLOCK = 8;               // samples per block of the light and dark levels
constexpr int MIN_SYMBOL = 57;         // modules of the shortest symbol: start, 3 characters, stop

constexpr double PI = 3.14159265358979323846;

struct bar {
    double left, right;
};

// Cosine and sine of a whole number of degrees (0 to 179) by their series on at most 45
// degrees: the C library's trigonometric functions are not usable on every target.
void direction(int degrees, double& c, double& s) {
    const int folded = degrees > 90 ? 180 - degrees : degrees; // cos changes sign, sin not
    const int small = folded > 45 ? 90 - folded : folded;      // swaps cos and sin
    const double x = small * PI / 180.0;
    double term = 1.0, cos_small = 0.0, sin_small = 0.0;
    for (int k = 0; k < 16; ++k) { // term = x^k / k!
        if (k % 4 == 0) cos_small += term;
        if (k % 4 == 1) sin_small += term;
        if (k % 4 == 2) cos_small -= term;
        if (k % 4 == 3) sin_small -= term;
        term *= x / (k + 1);
    }
    c = folded > 45 ? sin_small : cos_small;
    s = folded > 45 ? cos_small : sin_small;
    if (degrees > 90) c = -c;
}

} // namespace

namespace {

// The lines of one direction: a whole pixel per sample along the main axis, `slope` pixels
// across it.  A line is named by its offset, the across coordinate where along is 0.
struct direction_lines {
    int angle = 0;
    bool along_x = true;
    int along = 0, across = 0; // the image's extent along and across the main axis
    double slope = 0.0;
    double c = 1.0, s = 0.0; // cosine and sine of the angle

    direction_lines(int width, int height, int degrees) {
        angle = ((degrees % 180) + 180) % 180;
        direction(angle, c, s);
        along_x = angle <= 45 || angle >= 135;
        along = along_x ? width : height;
        across = along_x ? height : width;
        slope = along_x ? s / c : c / s;
    }

    // The line at `offset`, clipped to the image; false when less than `min_length` of it
    // lies inside.
    bool line(double offset, int min_length, scan_line& out) const {
        const double o = slope == 0.0 ? std::round(offset) : offset;
        double from = 0.0, to = along - 1;
        if (slope != 0.0) {
            double a = (0.0 - o) / slope, b = (across - 1 - o) / slope;
            if (a > b) std::swap(a, b);
            from = std::max(from, std::ceil(a - 1e-9));
            to = std::min(to, std::floor(b + 1e-9));
        } else if (o < 0.0 || o > across - 1) {
            return false;
        }
        const int length = static_cast<int>(to - from) + 1;
        if (length < std::max(2, min_length)) return false;
        out = scan_line();
        out.angle = angle;
        out.length = length;
        const double start_across = o + slope * from;
        out.x0 = along_x ? from : start_across;
        out.y0 = along_x ? start_across : from;
        out.dx = along_x ? 1.0 : slope;
        out.dy = along_x ? slope : 1.0;
        return true;
    }
};

} // namespace

std::vector<scan_line> scan_lines(int width, int height, int angle, double spacing,
                                  int min_length) {
    std::vector<scan_line> lines;
    if (width < 1 || height < 1 || !(spacing > 0.0)) return lines;
    const direction_lines d(width, height, angle);
    const double step = spacing / (d.along_x ? std::fabs(d.c) : std::fabs(d.s));
    // Offsets of the lines that meet the image, centred on it.
    const double rise = d.slope * (d.along - 1);
    const double low = -std::max(0.0, rise), high = (d.across - 1) - std::min(0.0, rise);
    const double first = low + std::fmod(high - low, step) / 2.0;
    scan_line line;
    for (double offset = first; offset <= high + 1e-9; offset += step)
        if (d.line(offset, min_length, line)) lines.push_back(line);
    return lines;
}

bool line_through(int width, int height, int angle, double x, double y, scan_line& line) {
    if (width < 1 || height < 1) return false;
    const direction_lines d(width, height, angle);
    const double offset = d.along_x ? y - d.slope * x : x - d.slope * y;
    return d.line(offset, 2, line);
}

scan_line row_line(int width, int y) {
    scan_line line;
    line.y0 = y;
    line.length = width;
    return line;
}

void sample_line(const grey_image& image, const scan_line& line, std::vector<unsigned char>& out) {
    out.resize(static_cast<std::size_t>(std::max(0, line.length)));
    if (line.length <= 0) return;
    const bool along_x = line.dy == 0.0 || std::fabs(line.dx) == 1.0;
    // The two pixels either side of the line across its main axis: `near` and `near + far`
    // apart in memory; the across coordinate in 1/65536 pixel, kept inside the image.
    const int limit = (along_x ? image.height : image.width) - 1;
    const long top = (static_cast<long>(limit) << 16) - (limit > 0 ? 1 : 0);
    const std::ptrdiff_t across_step = along_x ? image.width : 1;
    const std::ptrdiff_t along_step = along_x ? static_cast<std::ptrdiff_t>(line.dx)
                                              : static_cast<std::ptrdiff_t>(line.dy) * image.width;
    const std::ptrdiff_t far = limit > 0 ? across_step : 0;
    long position = std::lround((along_x ? line.y0 : line.x0) * 65536.0);
    const long step = std::lround((along_x ? line.dy : line.dx) * 65536.0);
    const int along0 = static_cast<int>(std::lround(along_x ? line.x0 : line.y0));
    const unsigned char* start =
        image.pixels.data() +
        (along_x ? along0 : static_cast<std::ptrdiff_t>(along0) * image.width);
    unsigned char* o = out.data();
    for (int i = 0; i < line.length; ++i, position += step, start += along_step) {
        const long p = std::min(std::max(position, 0L), top);
        const unsigned char* q = start + (p >> 16) * across_step;
        const int share = static_cast<int>((p >> 8) & 255);
        o[i] = static_cast<unsigned char>((q[0] * (256 - share) + q[far] * share + 128) >> 8);
    }
}

namespace {

// The deviation of Gaussian noise from a histogram of magnitudes of a difference whose
// deviation is `spread` times the noise's: its fifth quantile over the fifth quantile of the
// unit half-normal (0.2533).  Bin v stands for magnitudes from v - 0.5 to v + 0.5 (0 to 0.5
// for v = 0); 0 when nearly every difference is 0 (a clean picture).
double noise_from(const std::vector<long>& histogram, double spread) {
    long count = 0;
    for (long n : histogram) count += n;
    if (count == 0) return -1.0;
    const double wanted = 0.2 * count;
    double seen = 0.0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        const double next = seen + histogram[v];
        if (next >= wanted) {
            if (v == 0 && histogram[1] == 0) return 0.0;
            const double low = v == 0 ? 0.0 : v - 0.5, high = v + 0.5;
            const double q = low + (high - low) * (wanted - seen) / std::max(1.0, next - seen);
            return q / (0.2533 * spread);
        }
        seen = next;
    }
    return 0.0;
}

} // namespace

double noise_level(const grey_image& image) {
    // Three estimates, each spoilt by edges in its own way: differences along the rows (by
    // narrow bars across them), down the columns (by bars along them) and second differences
    // along the rows (only by sharp edges, not by the slopes of blurred ones).  The least of
    // them is the noise.
    std::vector<long> along(256), down(256), second(1021);
    for (int y = 0; y < image.height; y += 8) {
        const unsigned char* row = image.row(y);
        for (int x = 0; x + 1 < image.width; ++x) {
            ++along[static_cast<std::size_t>(std::abs(row[x + 1] - row[x]))];
            if (x + 2 < image.width)
                ++second[static_cast<std::size_t>(std::abs(row[x] - 2 * row[x + 1] + row[x + 2]))];
            if (y + 1 < image.height)
                ++down[static_cast<std::size_t>(std::abs(row[x + image.width] - row[x]))];
        }
    }
    double least = -1.0;
    for (double estimate : {noise_from(along, std::sqrt(2.0)), noise_from(down, std::sqrt(2.0)),
                            noise_from(second, std::sqrt(6.0))})
        if (estimate >= 0.0 && (least < 0.0 || estimate < least)) least = estimate;
    return std::max(0.0, least);
}

namespace {

// What find_edges knows of each block of BLOCK samples.
struct block_levels {
    std::vector<unsigned char> high, low;          // second brightest and second darkest
    std::vector<unsigned char> brightest, darkest; // brightest and darkest
    std::vector<float> threshold, margin;          // margin 0: no threshold
};

// The levels of each block.  The second brightest and second darkest stand for its light and
// dark: a lone sample on the slope of an edge at the end of a block is no level of its own.
void measure_blocks(const unsigned char* levels, int length, block_levels& k) {
    const std::size_t blocks = static_cast<std::size_t>((length + BLOCK - 1) / BLOCK);
    k.high.resize(blocks);
    k.low.resize(blocks);
    k.brightest.resize(blocks);
    k.darkest.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const unsigned char* p = levels + b * BLOCK;
        const int n = std::min(BLOCK, length - static_cast<int>(b) * BLOCK);
        int hi = p[0], lo = p[0];
        for (int i = 1; i < n; ++i) {
            hi = std::max<int>(hi, p[i]);
            lo = std::min<int>(lo, p[i]);
        }
        int hi2 = -1, lo2 = 256, his = 0, los = 0;
        for (int i = 0; i < n; ++i) {
            hi2 = std::max<int>(hi2, p[i] < hi ? p[i] : -1);
            lo2 = std::min<int>(lo2, p[i] > lo ? p[i] : 256);
            his += p[i] == hi;
            los += p[i] == lo;
        }
        if (his > 1 || hi2 < 0) hi2 = hi;
        if (los > 1 || lo2 > 255) lo2 = lo;
        k.high[b] = static_cast<unsigned char>(hi2);
        k.low[b] = static_cast<unsigned char>(lo2);
        k.brightest[b] = static_cast<unsigned char>(hi);
        k.darkest[b] = static_cast<unsigned char>(lo);
    }
}

// A symbol has contrast in most of the pairs of neighbouring blocks it covers, and even the
// shortest one at a sample per module covers MIN_SYMBOL samples: a line with less contrast
// holds none.
bool may_hold_symbol(const block_levels& k, double least) {
    int busy = 0;
    for (std::size_t b = 1; b < k.high.size(); ++b)
        busy += std::max(k.high[b], k.high[b - 1]) - std::min(k.low[b], k.low[b - 1]) >= least;
    return (busy + 1) * BLOCK >= MIN_SYMBOL;
}

// The threshold and margin of each block; false when no block has enough contrast.
//
// Light: the lower of the brightest before and after the block, so that a shadow's border
// does not lift the threshold on its dark side.  Dark: the lighter of the darkest before and
// after it, so that a darker surround beside a pale label does not count; but the block's own
// darkest sample where that is as dark as the darker side (the one bar before a quiet zone),
// not where it is a lone sample on a slope.  Where light and dark differ too little (a flat
// stretch, or one side all bar or all space, as beside a quiet zone) the block takes the
// threshold of the nearest block before it that has one, or else of the first one after it.
bool set_thresholds(block_levels& k, double least, int reach) {
    const int blocks = static_cast<int>(k.high.size());
    k.threshold.assign(k.high.size(), 0.0f);
    k.margin.assign(k.high.size(), 0.0f);
    int first = -1;
    for (int b = 0; b < blocks; ++b) {
        const int from = std::max(0, b - reach), to = std::min(blocks - 1, b + reach);
        int light_before = 0, light_after = 0, dark_before = 255, dark_after = 255;
        for (int j = from; j <= b; ++j) light_before = std::max<int>(light_before, k.high[j]);
        for (int j = b; j <= to; ++j) light_after = std::max<int>(light_after, k.high[j]);
        for (int j = from; j < b; ++j) dark_before = std::min<int>(dark_before, k.low[j]);
        for (int j = b + 1; j <= to; ++j) dark_after = std::min<int>(dark_after, k.low[j]);
        const int light = std::min(light_before, light_after);
        const int side = std::max(dark_before, dark_after);
        const int deepest = std::min(dark_before, dark_after);
        const int own = k.darkest[static_cast<std::size_t>(b)];
        const int dark = own < side && own <= deepest + (light - deepest) / 4 ? own : side;
        const std::size_t i = static_cast<std::size_t>(b);
        if (light - dark >= least) {
            k.threshold[i] = 0.5f * static_cast<float>(light + dark);
            k.margin[i] = static_cast<float>(MARGIN * (light - dark));
            if (first < 0) first = b;
        } else if (b > 0) {
            k.threshold[i] = k.threshold[i - 1];
            k.margin[i] = k.margin[i - 1];
        }
    }
    if (first < 0) return false;
    std::fill(k.threshold.begin(), k.threshold.begin() + first, k.threshold[first]);
    std::fill(k.margin.begin(), k.margin.begin() + first, k.margin[first]);
    return true;
}

// The crossings of the thresholds, each where the line between two sample centres crosses.
void find_crossings(const unsigned char* levels, int length, const block_levels& k,
                    line_edges& line) {
    bool started = false, is_dark = false;
    int last_other = 0; // last sample on the present side of the threshold
    for (std::size_t b = 0; b < k.threshold.size(); ++b) {
        const float t = k.threshold[b], m = k.margin[b];
        const int begin = static_cast<int>(b) * BLOCK, end = std::min(length, begin + BLOCK);
        if (started && (is_dark ? k.brightest[b] < t : k.darkest[b] >= t)) {
            last_other = end - 1; // the whole block on the present side
            continue;
        }
        for (int x = begin; x < end; ++x) {
            const float p = levels[x];
            if (!started) {
                started = true;
                is_dark = line.first_dark = p < t;
                last_other = x;
                continue;
            }
            if (is_dark ? p < t : p >= t) {
                last_other = x;
                continue;
            }
            if (is_dark ? p < t + m : p > t - m) continue; // not clearly across yet
            // The last sample on the old side of this threshold, and the next one.
            int before = x - 1;
            while (before > last_other && (is_dark ? levels[before] >= t : levels[before] < t))
                --before;
            const float a = levels[before], c = levels[before + 1];
            double position = before + 0.5;
            if (a != c) position += std::min(1.0f, std::max(0.0f, (t - a) / (c - a)));
            line.edges.push_back(position);
            is_dark = !is_dark;
            last_other = x;
        }
    }
}

} // namespace

namespace {

// The blocks of the last line of this thread that find_edges measured, kept from line to line:
// no allocation per line, and find_edges_again measures nothing.
struct last_line {
    block_levels blocks;
    const unsigned char* levels = nullptr;
    int length = 0;
    double least = 0.0;
    bool may_hold = false;
};
thread_local last_line last;

} // namespace

line_edges find_edges(const unsigned char* levels, int length, double noise, int reach) {
    last.levels = nullptr;
    line_edges line;
    if (length < 2) return line;
    measure_blocks(levels, length, last.blocks);
    last.levels = levels;
    last.length = length;
    last.least = std::max(static_cast<double>(MIN_CONTRAST), NOISE_CONTRAST * noise);
    last.may_hold = may_hold_symbol(last.blocks, last.least);
    if (!last.may_hold || !set_thresholds(last.blocks, last.least, std::max(1, reach))) return line;
    find_crossings(levels, length, last.blocks, line);
    return line;
}

line_edges find_edges_again(const unsigned char* levels, int length, int reach) {
    if (levels != last.levels || length != last.length) return line_edges();
    line_edges line;
    if (!last.may_hold || !set_thresholds(last.blocks, last.least, std::max(1, reach))) return line;
    find_crossings(levels, length, last.blocks, line);
    return line;
}

std::vector<std::vector<double>> find_symbols(const line_edges& line, int length, double quiet,
                                              bool border_before, bool border_after) {
    std::vector<std::vector<double>> found;
    // Whole bars.  The image border counts as light: a bar that the line begins or ends in
    // reaches to the border (a symbol printed up to the edge of the picture), and whether it
    // was cut there is the decoder's to find (its pattern and the check character).  Inside
    // the image, a bar cut by the end of the line is no bar of a symbol.
    const bool last_dark = (line.edges.size() % 2 == 1) != line.first_dark;
    std::vector<bar> bars;
    std::size_t i = line.first_dark ? 1 : 0;
    if (line.first_dark && border_before && !line.edges.empty())
        bars.push_back({0.0, line.edges[0]});
    for (; i + 1 < line.edges.size(); i += 2) bars.push_back({line.edges[i], line.edges[i + 1]});
    if (last_dark && border_after && i < line.edges.size())
        bars.push_back({line.edges[i], double(length)});
    const std::size_t n = bars.size();
    constexpr std::size_t FEWEST_BARS = code128::symbol_bars(code128::MIN_SYMBOL_CHARS);
    if (n < FEWEST_BARS) return found;
    // gap[j]: light stretch before bar j; gap[n]: after the last bar, to the line's ends.
    // A stretch cut by an end of the line inside the image runs to that end, or to the edge
    // of the bar cut by it.
    std::vector<double> gap(n + 1);
    gap[0] = bars[0].left - (line.first_dark && !border_before ? line.edges.front() : 0.0);
    for (std::size_t j = 1; j < n; ++j) gap[j] = bars[j].left - bars[j - 1].right;
    gap[n] = (last_dark && !border_after ? line.edges.back() : length) - bars[n - 1].right;

    for (std::size_t a = 0; a + FEWEST_BARS <= n; ++a) {
        const bool at_border_before = a == 0 && border_before;
        double inner_gap = 0.0; // widest light stretch inside bars a..b
        double widest_bar = 0.0;
        for (std::size_t b = a; b < n; ++b) {
            if (b > a) inner_gap = std::max(inner_gap, gap[b]);
            widest_bar = std::max(widest_bar, bars[b].right - bars[b].left);
            // A quiet zone is wider than any space inside its symbol, so once one is wider
            // the light before a is no quiet zone of a symbol that goes on; at the border the
            // quiet zone may be cut shorter than the symbol's spaces.
            if (inner_gap >= gap[a] && !at_border_before) break;
            const std::size_t count = b - a + 1;
            const int chars = code128::symbol_chars_of_bars(static_cast<int>(count));
            if (chars < 0) continue;
            const double span = bars[b].right - bars[a].left;
            const double module = span / code128::symbol_modules(chars);
            if (inner_gap >= quiet * module || widest_bar >= quiet * module) continue;
            const bool at_border_after = b == n - 1 && border_after;
            const double before_needed = at_border_before ? 0.0 : quiet * module;
            const double after_needed = at_border_after ? 0.0 : quiet * module;
            if (gap[a] < before_needed || gap[b + 1] < after_needed) continue;
            std::vector<double> edges;
            edges.reserve(2 * count);
            for (std::size_t j = a; j <= b; ++j) {
                edges.push_back(bars[j].left);
                edges.push_back(bars[j].right);
            }
            found.push_back(std::move(edges));
        }
    }
    return found;
}

busy_tiles::busy_tiles(const grey_image& image, double noise)
    : columns_((image.width + TILE - 1) / TILE), rows_((image.height + TILE - 1) / TILE),
      busy_(static_cast<std::size_t>(columns_) * rows_, 0) {
    const int least = static_cast<int>(
        std::ceil(std::max(static_cast<double>(MIN_CONTRAST), NOISE_CONTRAST * noise)));
    std::vector<unsigned char> high(static_cast<std::size_t>(columns_)),
        low(static_cast<std::size_t>(columns_));
    for (int ty = 0; ty < rows_; ++ty) {
        std::fill(high.begin(), high.end(), 0);
        std::fill(low.begin(), low.end(), 255);
        // Each tile with the first row and column of the next, so that an edge on the border
        // between two tiles makes one of them busy.
        for (int y = ty * TILE; y < std::min(image.height, (ty + 1) * TILE + 1); ++y) {
            const unsigned char* row = image.row(y);
            for (int tx = 0; tx < columns_; ++tx) {
                const int end = std::min(image.width, (tx + 1) * TILE + 1);
                unsigned char hi = high[tx], lo = low[tx];
                for (int x = tx * TILE; x < end; ++x) {
                    hi = std::max(hi, row[x]);
                    lo = std::min(lo, row[x]);
                }
                high[tx] = hi;
                low[tx] = lo;
            }
        }
        for (int tx = 0; tx < columns_; ++tx)
            busy_[static_cast<std::size_t>(ty) * columns_ + tx] = high[tx] - low[tx] >= least;
    }
}

bool busy_tiles::span(const scan_line& line, int margin, int least, int& from, int& to) const {
    constexpr int STEP = 4;
    int first = -1, last = -1, count = 0;
    for (int i = 0; i < line.length; i += STEP) {
        const int tx = static_cast<int>(line.x0 + i * line.dx) / TILE;
        const int ty = static_cast<int>(line.y0 + i * line.dy) / TILE;
        if (tx < 0 || ty < 0 || tx >= columns_ || ty >= rows_) continue;
        if (!busy_[static_cast<std::size_t>(ty) * columns_ + tx]) continue;
        if (first < 0) first = i;
        last = i;
        ++count;
    }
    if (count * STEP < least) return false;
    from = std::max(0, first - margin);
    to = std::min(line.length, last + STEP + margin);
    return true;
}

} // namespace kw_reader
