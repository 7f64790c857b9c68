// Arithmetic shared by the exported normalisers and the scan-line driver, so that both give
// bit-identical counts and module sizes.
#ifndef EAN128_NORMALIZATION_H
#define EAN128_NORMALIZATION_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace ean128 {

// The module sizes of a scan are consistent when their variance is below this, in squared units
// of length (a standard deviation below half a unit, whatever the module size).
constexpr double MAX_SIZE_VARIANCE = 0.25;

// Entry of a count that no int can hold (or that is not a number): wider than any element.
constexpr std::uint8_t WIDEST_COUNT = 255;

// Low eight bits of trunc(fma(width, scale, 0.5)), or WIDEST_COUNT when that is not an int,
// computed with the fused multiply-add itself: one instruction where the target has it.
inline std::uint8_t fused_width_in_modules(double width, double scale) {
    const double exact = std::fma(width, scale, 0.5);
    // Every count of a real scan line passes one test, of the magnitude (an instruction of its
    // own on both targets) against 2^31 - 1; only counts beyond that, and NaN, meet the two
    // exact bounds of an int.
    if (std::fabs(exact) < 2147483647.0) return static_cast<std::uint8_t>(static_cast<int>(exact));
    if (!(exact > -2147483649.0 && exact < 2147483648.0)) return WIDEST_COUNT;
    return static_cast<std::uint8_t>(static_cast<int>(exact));
}

// The same count, where fma may be a library call.
// The product and sum are first formed in two roundings, which is cheap everywhere.  For
// counts of fewer than 256 modules that result is at most a few units in the last place
// (2^-44) away from the fused one, so it truncates alike unless it lies within 2^-39 of a
// whole number; only then, and for larger or undefined counts, is the fused multiply-add
// computed.
inline std::uint8_t width_in_modules(double width, double scale) {
#ifndef FP_FAST_FMA // where fma is one instruction, it is simply used
    const double quick = width * scale + 0.5;
    if (std::fabs(quick) < 256.0) { // false for NaN
        const int whole = static_cast<int>(quick);
        // Distance from the middle between two whole numbers: below 0.5 - 2^-39 means at
        // least 2^-39 away from both.
        if (std::fabs(std::fabs(quick - whole) - 0.5) < 0.5 - 0x1p-39)
            return static_cast<std::uint8_t>(whole);
    }
#endif
    return fused_width_in_modules(width, scale);
}

// a / b with the IEEE result (an infinity or NaN) for b == 0, without dividing by zero, which
// the language leaves undefined.
inline double divide(double a, double b) {
    if (b != 0.0) return a / b;
    if (a == 0.0 || std::isnan(a)) return std::numeric_limits<double>::quiet_NaN();
    return std::signbit(a) == std::signbit(b) ? std::numeric_limits<double>::infinity()
                                              : -std::numeric_limits<double>::infinity();
}

// Modules per unit of length of a window from its first to its last position.
inline double window_scale(double first, double last, int total_modules) {
    return divide(total_modules, last - first);
}

} // namespace ean128

#endif
