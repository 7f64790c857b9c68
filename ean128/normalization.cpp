// Bar-width normalisation: edge positions to whole module counts.
#include "normalization.h"
#include "bk1d_ean128.h"

#include <cmath>
#include <cstddef>

double NormalizeBarsEan128(const double* edges, std::vector<char>& modules, int count,
                           int total_modules) {
    const double scale =
        ean128::window_scale(edges[0], edges[count < 0 ? 0 : count], total_modules);
    for (int i = 0; i < count; ++i)
        modules.push_back(
            static_cast<char>(ean128::width_in_modules(edges[i + 1] - edges[i], scale)));
    return ean128::divide(1.0, scale);
}

static double variance_of(double sum, double squares, int n) {
    const double mean = ean128::divide(sum, n);
    return ean128::divide(squares, n) - mean * mean;
}

bool CheckMeanEan128ModuleWidths(const double* sizes, int n) {
    // The squares are summed with fused multiply-adds.  Where fma is a library call, summing
    // them in two roundings each is far cheaper, and moves the variance by less than
    // 2^-51 times the sum of the squares; so that sum decides unless it lands within 2^-48
    // times the sum of squares of the limit, or is not finite.
    double sum = 0.0, squares = 0.0;
#ifdef FP_FAST_FMA // fma is one instruction here
    for (int i = 0; i < n; ++i) {
        sum += sizes[i];
        squares = std::fma(sizes[i], sizes[i], squares);
    }
#else
    for (int i = 0; i < n; ++i) {
        sum += sizes[i];
        squares += sizes[i] * sizes[i];
    }
    const double quick = variance_of(sum, squares, n);
    if (std::isfinite(quick) &&
        std::fabs(quick - ean128::MAX_SIZE_VARIANCE) > squares * 0x1p-48 + 0x1p-1000)
        return quick < ean128::MAX_SIZE_VARIANCE;
    squares = 0.0;
    for (int i = 0; i < n; ++i) squares = std::fma(sizes[i], sizes[i], squares);
#endif
    return variance_of(sum, squares, n) <
           ean128::MAX_SIZE_VARIANCE; // false for n 0 and sizes not finite (NaN)
}

// |m| of the count, with the same saturation as the EAN-128 path: a count that no int can hold
// is the widest entry.
static char magnitude_count(double width, double size) {
    const double m = ean128::divide(width, size) + 0.5;
    if (!(m > -2147483649.0 && m < 2147483648.0)) return static_cast<char>(ean128::WIDEST_COUNT);
    const int whole = static_cast<int>(m);
    return static_cast<char>(whole < 0 ? -static_cast<long long>(whole) : whole);
}

void bk1dNormalizeBars(const std::vector<double>& edges, std::vector<char>& modules, double& ratio,
                       int first, int count, int total_modules, int bar_count, int bar_modules) {
    modules.clear();
    const std::size_t size = edges.size();
    // The window and every bar it sums must lie inside the list.
    const bool inside =
        first >= 0 && count >= 0 && bar_count >= 0 &&
        static_cast<std::size_t>(first) + count < size &&
        (bar_count == 0 ||
         static_cast<std::size_t>(first) + 2 * static_cast<std::size_t>(bar_count) - 1 < size);
    if (!inside) {
        ratio = 0.0;
        return;
    }
    const double total = edges[first + count] - edges[first];
    double bars = 0.0;
    for (int j = 0; j < bar_count; ++j)
        bars += edges[first + 2 * static_cast<std::size_t>(j) + 1] -
                edges[first + 2 * static_cast<std::size_t>(j)];
    const double spaces = bars > 0 ? total - bars : 0.0;
    const double overall = ean128::divide(total, total_modules);
    const double bar_size = bars > 0 ? ean128::divide(bars, bar_modules) : overall;
    const double space_size =
        spaces > 0 ? ean128::divide(spaces, total_modules - bar_modules) : overall;
    ratio = ean128::divide(bar_size, space_size);
    modules.reserve(size - 1);
    for (std::size_t i = 0; i + 1 < size; ++i)
        modules.push_back(magnitude_count(edges[i + 1] - edges[i], i % 2 ? space_size : bar_size));
}
