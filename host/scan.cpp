// Row scanning: threshold, sub-pixel edges and symbol stretches between quiet zones.
#include "scan.h"

#include <algorithm>

namespace kwhost {

namespace {

constexpr int MIN_CONTRAST = 32; // grey levels between the dark and the light level

struct bar {
    double left, right;
};

} // namespace

row_edges find_row_edges(const unsigned char* pixels, int width) {
    row_edges row;
    if (width < 2) return row;
    int histogram[256] = {};
    for (int x = 0; x < width; ++x) ++histogram[pixels[x]];
    const int cut = std::max(1, width / 50);
    int dark = 0, light = 255;
    for (int seen = 0, v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (seen >= cut) {
            dark = v;
            break;
        }
    }
    for (int seen = 0, v = 255; v >= 0; --v) {
        seen += histogram[v];
        if (seen >= cut) {
            light = v;
            break;
        }
    }
    if (light - dark < MIN_CONTRAST) return row;
    const double t = 0.5 * (dark + light);
    const double margin = 0.08 * (light - dark);
    row.threshold = t;
    row.first_dark = pixels[0] < t;

    bool is_dark = row.first_dark;
    int last_other = 0; // last pixel on the present side of the threshold
    for (int x = 1; x < width; ++x) {
        const double p = pixels[x];
        if (is_dark ? p < t : p >= t) {
            last_other = x;
            continue;
        }
        if (is_dark ? p < t + margin : p > t - margin) continue; // not clearly across yet
        // Crossed: the edge lies between the last pixel on the old side and the next one.
        const double a = pixels[last_other];
        const double b = pixels[last_other + 1];
        double position = last_other + 0.5;
        if (a != b) position += (t - a) / (b - a);
        row.edges.push_back(position);
        is_dark = !is_dark;
        last_other = x;
    }
    return row;
}

std::vector<std::vector<double>> find_symbols(const row_edges& row, int width, double quiet) {
    std::vector<std::vector<double>> found;
    // Whole bars; a bar cut by the border of the row is no bar of a symbol.
    std::vector<bar> bars;
    std::size_t i = row.first_dark ? 1 : 0;
    for (; i + 1 < row.edges.size(); i += 2) bars.push_back({row.edges[i], row.edges[i + 1]});
    const std::size_t n = bars.size();
    if (n < 10) return found;
    // gap[j]: light stretch before bar j; gap[n]: after the last bar.  A stretch at the
    // border of the row runs to the row's end, or to the edge of the bar cut by the border.
    const bool last_dark = (row.edges.size() % 2 == 1) != row.first_dark;
    std::vector<double> gap(n + 1);
    gap[0] = bars[0].left - (row.first_dark ? row.edges.front() : 0.0);
    for (std::size_t j = 1; j < n; ++j) gap[j] = bars[j].left - bars[j - 1].right;
    gap[n] = (last_dark ? row.edges.back() : width) - bars[n - 1].right;

    for (std::size_t a = 0; a + 10 <= n; ++a) {
        double inner_gap = 0.0; // widest light stretch inside bars a..b
        double widest_bar = 0.0;
        for (std::size_t b = a; b < n; ++b) {
            if (b > a) inner_gap = std::max(inner_gap, gap[b]);
            widest_bar = std::max(widest_bar, bars[b].right - bars[b].left);
            if (inner_gap >= gap[a]) break; // the quiet zone before a can no longer hold
            const std::size_t count = b - a + 1;
            if (count < 10 || (count - 7) % 3 != 0) continue;
            const int k = static_cast<int>((count - 7) / 3);
            const double span = bars[b].right - bars[a].left;
            const double module = span / (11.0 * k + 24.0);
            const bool border_before = a == 0 && !row.first_dark;
            const bool border_after = b == n - 1 && !last_dark;
            const double before_needed = (border_before ? 2.0 : quiet) * module;
            const double after_needed = (border_after ? 2.0 : quiet) * module;
            if (gap[a] < before_needed || gap[b + 1] < after_needed) continue;
            if (inner_gap >= quiet * module || widest_bar >= quiet * module) continue;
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

} // namespace kwhost
