// Edge positions to module counts: the EAN-128 window normaliser, the consistency test of the
// module sizes and the general normaliser.
#include "bk1d_ean128.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

struct WindowCase {
    const char* what;
    std::vector<double> edges;
    int total_modules;
    std::vector<char> counts;
    double module_size;
};

const WindowCase window_cases[] = {
    {"start A", {0, 2, 3, 4, 8, 9, 11}, 11, {2, 1, 1, 4, 1, 2}, 1.0},
    {"scaled by 4, shifted by 100",
     {100, 108, 112, 116, 132, 136, 144},
     11,
     {2, 1, 1, 4, 1, 2},
     4.0},
    {"reversed list", {11, 9, 8, 4, 3, 2, 0}, 11, {2, 1, 4, 1, 1, 2}, -1.0},
    {"1.5 modules round up, 1.49 down, 0.4 to 0", {0, 1.5, 2.99, 3.39, 11}, 11, {2, 1, 0, 8}, 1.0},
    {"stop", {0, 2, 5, 8, 9, 10, 11, 13}, 13, {2, 3, 3, 1, 1, 1, 2}, 1.0},
};

TEST(NormalizeBarsEan128, WindowTable) {
    for (const WindowCase& c : window_cases) {
        std::vector<char> modules;
        const int count = static_cast<int>(c.edges.size()) - 1;
        const double size = NormalizeBarsEan128(c.edges.data(), modules, count, c.total_modules);
        EXPECT_EQ(c.counts, modules) << c.what;
        EXPECT_DOUBLE_EQ(c.module_size, size) << c.what;
    }
}

TEST(NormalizeBarsEan128, AppendsAfterEarlierEntries) {
    std::vector<char> modules{9, 9};
    const double edges[] = {0, 2, 3, 4, 8, 9, 11};
    NormalizeBarsEan128(edges, modules, 6, 11);
    EXPECT_EQ((std::vector<char>{9, 9, 2, 1, 1, 4, 1, 2}), modules);
}

// Counts at the limits of an int, in a window of 11 units (scale 1): a count that an int holds
// keeps its low eight bits, one beyond is the widest entry, 255.
struct IntLimitCase {
    double width;
    unsigned char entry;
};

const IntLimitCase int_limit_cases[] = {
    {2147483645.0, 0xfd},  // count 2147483645.5
    {2147483646.0, 0xfe},  // 2147483646.5: the last count below 2^31 - 1
    {2147483647.0, 0xff},  // 2147483647.5: trunc is INT_MAX
    {2147483647.5, 255},   // 2^31: no int
    {-2147483647.0, 0x02}, // -2147483646.5
    {-2147483648.0, 0x01}, // -2147483647.5
    {-2147483648.5, 0x00}, // -2^31: INT_MIN
    {-2147483649.0, 0x00}, // -2147483648.5: trunc is INT_MIN
    {-2147483649.5, 255},  // -2^31 - 1: no int
};

TEST(NormalizeBarsEan128, CountsAtTheLimitsOfAnInt) {
    for (const IntLimitCase& c : int_limit_cases) {
        const double edges[] = {0.0, c.width, 11.0};
        std::vector<char> modules;
        NormalizeBarsEan128(edges, modules, 2, 11);
        EXPECT_EQ(c.entry, static_cast<unsigned char>(modules[0])) << "width " << c.width;
    }
}

TEST(NormalizeBarsEan128, CountsAreTheFusedMultiplyAddTruncated) {
    // Widths at and around half modules, where a product rounded before the addition could
    // land on the other side of a whole number.
    std::mt19937 rng(20240601u);
    std::uniform_real_distribution<double> module(0.3, 40.0);
    std::uniform_int_distribution<int> halves(1, 9);
    std::uniform_int_distribution<int> ulps(-4, 4);
    for (int trial = 0; trial < 20000; ++trial) {
        const double m = module(rng);
        double width = halves(rng) * 0.5 * m;
        for (int u = ulps(rng); u != 0; u += u > 0 ? -1 : 1)
            width = std::nextafter(width, u > 0 ? 1e300 : -1e300);
        const double edges[] = {0.0, width, 11 * m};
        std::vector<char> modules;
        NormalizeBarsEan128(edges, modules, 2, 11);
        const double scale = 11 / (11 * m);
        const char expected = static_cast<char>(static_cast<int>(std::fma(width, scale, 0.5)));
        ASSERT_EQ(expected, modules[0]) << "module " << m << " width " << width;
    }
}

// Counts where the product rounded before the addition of 0.5 lands on a whole number that
// the fused multiply-add stays below: only the fused count is right.
struct FusedCountCase {
    double width, length; // window {0, width, length} of 11 modules
    char count;
};

const FusedCountCase fused_count_cases[] = {
    {2.6345807990019381, 57.960777578042645, 0},
    {2.525945987763826, 55.570811730804174, 0},
    {0.67401676388620635, 14.828368805496542, 0},
};

TEST(NormalizeBarsEan128, CountsAreFusedOnEveryTarget) {
    for (const FusedCountCase& c : fused_count_cases) {
        const double edges[] = {0.0, c.width, c.length};
        std::vector<char> modules;
        NormalizeBarsEan128(edges, modules, 2, 11);
        EXPECT_EQ(c.count, modules[0]) << "width " << c.width << " of " << c.length;
    }
}

struct SpreadCase {
    std::vector<double> sizes;
    bool consistent;
};

const SpreadCase spread_cases[] = {
    {{2.0, 2.4, 1.6, 2.0}, true},  // variance 0.08
    {{2.0, 3.0, 1.0, 2.0}, false}, // variance 0.5
    {{1.5, 2.5}, false},           // variance exactly 0.25
    {{-2.0, -2.4, -1.6, -2.0}, true},
    {{40.0, 40.3, 39.8}, true}, // the limit is absolute, whatever the module size
    {{}, false},
    // Variances within a rounding of the limit.  Computed as written (squares summed with fused
    // multiply-adds, then q / n - mean * mean in two roundings) the refused ones reach 0.25;
    // fusing the last multiply and subtraction would make them pass.
    {{0.78870958105759303, 1.788709581057593}, false},
    {{2.3523412436126749, 3.3523412436126749}, false},
    {{1.8246082126584025, 2.8246082126584025}, false},
    {{2.877084154436675, 2.877084154436675, 3.9377443262164933}, false},
    {{3.2216970526623783, 3.2216970526623783, 4.2823572244421948}, false},
    {{2.5606578866345826, 3.5606578866345826, 2.5606578866345826, 3.5606578866345799}, false},
    {{5.8519671871596382, 6.8519671871596382, 5.8519671871596382, 6.8519671871596399}, false},
    {{3.5732129429274848, 4.5732129429274853}, true},
    {{3.7463269935872368, 4.7463269935872372}, true},
    {{0.67454110510469201, 1.6745411051046921}, true},
};

TEST(CheckMeanEan128ModuleWidths, SpreadTable) {
    for (const SpreadCase& c : spread_cases)
        EXPECT_EQ(c.consistent,
                  CheckMeanEan128ModuleWidths(c.sizes.data(), static_cast<int>(c.sizes.size())))
            << c.sizes.size() << " sizes, the first " << (c.sizes.empty() ? 0.0 : c.sizes[0]);
}

struct GeneralCase {
    const char* what;
    std::vector<double> edges;
    int first, count, total_modules, bar_count, bar_modules;
    double ratio;
    std::vector<char> counts; // replacing the one entry that `modules` held before
};

const GeneralCase general_cases[] = {
    // Bars drawn 1.5 units per module, spaces 1 unit: widths 2 1 1 4 1 2 of start A.
    {"separate bar and space sizes",
     {0, 3, 4, 5.5, 9.5, 11, 13},
     0,
     6,
     11,
     3,
     4,
     1.5,
     {2, 1, 1, 4, 1, 2}},
    {"no bars: the overall size for both",
     {0, 2, 3, 4, 8, 9, 11},
     0,
     6,
     11,
     0,
     4,
     1.0,
     {2, 1, 1, 4, 1, 2}},
    // Window from position 1: its "bars" are the list's spaces, (5-4) + (8-7) = 2 units over 2
    // modules; its "spaces" the bars, 8 - 2 = 6 units over 3 modules.  Even list elements
    // still use the bar size.
    {"odd first measures spaces as bars, counts by list parity",
     {0, 4, 5, 7, 8, 12, 13},
     1,
     4,
     5,
     2,
     2,
     0.5,
     {4, 1, 2, 1, 4, 1}},
    // The middle element runs backwards: -2 units is -1.5 + 0.5 modules, truncated to -1.
    {"counts are magnitudes", {0, 3, 1, 4}, 0, 3, 4, 0, 2, 1.0, {3, 1, 3}},
};

TEST(bk1dNormalizeBars, GeneralTable) {
    for (const GeneralCase& c : general_cases) {
        std::vector<char> modules{7};
        double ratio = 0;
        bk1dNormalizeBars(c.edges, modules, ratio, c.first, c.count, c.total_modules, c.bar_count,
                          c.bar_modules);
        EXPECT_DOUBLE_EQ(c.ratio, ratio) << c.what;
        EXPECT_EQ(c.counts, modules) << c.what;
    }
}

} // namespace
