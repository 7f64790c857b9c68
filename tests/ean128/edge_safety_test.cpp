// Nonsense edge lists from the host fail the read cleanly: no crash, no read out of bounds,
// no undefined conversions (run under the sanitizers).
#include "bk1d_ean128.h"
#include "support/gs1_encoder.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

// Damages the edge list of a valid symbol, or builds lists that never were one, and expects decode
// to report failure without leaving candidates behind. The same kinds of values then go straight
// to the helpers below it: the window normaliser must turn them into widths no pattern has, the
// spread test must refuse them, and the general normaliser must stay within its list. The
// undamaged line has 44 positions: six values of six elements and a stop of seven give 43 widths.
// One test checks the opposite, that large but regular positions still read.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

const std::vector<int> DIGITS = gs1::with_check({105, 102, 12, 34, 56});

std::vector<double> valid_line() {
    return gs1::edges(gs1::widths(DIGITS));
}

// Works on its own copy, so the caller's line stays whole. The index is not range-checked and must
// be below the size of the list.
std::vector<double> with(std::vector<double> edges, std::size_t at, double value) {
    edges[at] = value;
    return edges;
}

// Makes all elements equally wide. Over six elements and 11 modules each is 11/6 = 1.83 modules
// and counts as 2, and no symbol character has the widths 2 2 2 2 2 2.
std::vector<double> counting(std::size_t n, double step) {
    std::vector<double> edges(n);
    for (std::size_t i = 0; i < n; ++i) edges[i] = step * static_cast<double>(i);
    return edges;
}

// Gives decode a non-null function as its last argument, so that each bad line is tried with and
// without one.
void ignore_grades(bk1d_result&) {}

struct BadLine {
    const char* what;
    std::vector<double> edges;
};

std::vector<BadLine> bad_lines() {
    std::vector<double> unsorted = valid_line();
    std::mt19937 rng(3);
    std::shuffle(unsorted.begin(), unsorted.end(), rng);
    std::vector<double> swapped = valid_line();
    // The start's positions 0 2 3 4 6 9 11 become 0 2 3 6 4 9 11, which makes its fourth element
    // -2 units wide.
    std::swap(swapped[3], swapped[4]);
    std::vector<double> stretched = valid_line();
    for (double& e : stretched) e *= 1e12; // counts far beyond any int
    return {
        {"NaN in a character", with(valid_line(), 9, NaN)},
        {"NaN at the start", with(valid_line(), 0, NaN)},
        {"all NaN", std::vector<double>(38, NaN)},
        {"infinity", with(valid_line(), 9, INF)},
        {"minus infinity at the end", with(valid_line(), 37, -INF)},
        {"all infinite", std::vector<double>(38, INF)},
        {"a huge position", with(valid_line(), 9, 1e300)},
        {"a hugely negative position", with(valid_line(), 9, -1e300)},
        {"all positions equal: zero-length windows", std::vector<double>(38, 5.0)},
        {"one character window of zero length",
         [] {
             std::vector<double> e = valid_line();
             // Positions 6 to 12 bound the second character, so its six widths and the window
             // length are all 0, and a scale of 11 modules over that length is not finite.
             for (std::size_t i = 7; i <= 12; ++i) e[i] = e[6];
             return e;
         }()},
        {"repeated positions", with(valid_line(), 10, valid_line()[9])},
        {"two positions swapped", swapped},
        {"unsorted", unsorted},
        {"denormal module size", counting(38, 1e-310)},
        {"module size beyond any int", counting(38, 1e300)},
        {"10,000 positions", counting(10000, 1.0)},
        {"608 positions: 99 symbol characters", counting(608, 1.0)},
        {"605 positions", counting(605, 1.0)},
    };
}

TEST(EdgeSafety, NonsenseLinesFailTheRead) {
    // One decoder takes all the lines in turn, so anything a bad line left behind in it would meet
    // the next one.
    decoder_1d_interface* decoder = new_server_interface(0);
    for (const BadLine& line : bad_lines()) {
        for (bool graded : {false, true}) {
            bk1d_result result;
            result.edges = line.edges;
            // Set to true beforehand, so that the check after the call shows decode itself cleared
            // it.
            result.success = true;
            EXPECT_FALSE(decoder->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0,
                                         graded ? ignore_grades : nullptr))
                << line.what;
            EXPECT_FALSE(result.success) << line.what;
            EXPECT_TRUE(result.candidates.empty()) << line.what;
        }
    }
    delete_server_interface(0, decoder);
}

TEST(EdgeSafety, StretchedSymbolStillReads) {
    // Huge but finite positions of a real symbol are not nonsense.
    std::vector<double> edges = valid_line();
    // One module becomes 1000 units. The positions are whole numbers far below 2^53, so a double
    // holds them exactly and the differences between neighbours lose nothing.
    for (double& e : edges) e = 1e12 + e * 1e3;
    bk1d_result result;
    result.edges = edges;
    decoder_1d_interface* decoder = new_server_interface(0);
    EXPECT_TRUE(decoder->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0, nullptr));
    delete_server_interface(0, decoder);
}

// The lexer ends its input at a width above 4, so an entry above 4 cannot be taken for part of a
// pattern. An unusable count must therefore come out large, not as a small number left over from a
// conversion.
TEST(EdgeSafety, CountsThatNoIntHoldsAreWiderThanAnyElement) {
    const struct {
        const char* what;
        double edges[3];
    } cases[] = {
        {"NaN width", {0.0, NaN, 11.0}},
        {"infinite width", {0.0, INF, 11.0}},
        {"width of 1e300 modules", {0.0, 1e300, 11.0}},
        {"width of -1e300 modules", {0.0, -1e300, 11.0}},
        {"zero-length window", {4.0, 4.0, 4.0}},
    };
    for (const auto& c : cases) {
        std::vector<char> modules;
        NormalizeBarsEan128(c.edges, modules, 2, 11);
        ASSERT_EQ(2u, modules.size()) << c.what;
        // Where char is signed an entry of 255 reads as -1, which would fail the comparison
        // without the cast.
        EXPECT_GT(static_cast<unsigned char>(modules[0]), 4) << c.what;
    }
}

TEST(EdgeSafety, ModuleSizesThatAreNotFiniteAreInconsistent) {
    // Squares of 1e200 overflow to infinity, and infinity minus infinity is NaN, although the
    // three sizes are equal. Comparisons with NaN are false, so sizes must be accepted for lying
    // below the limit, not refused for reaching it.
    const double sizes[][3] = {
        {NaN, 1.0, 1.0}, {INF, 1.0, 1.0}, {INF, INF, INF}, {1e200, 1e200, 1e200}, {0.0, 0.0, INF}};
    for (const auto& s : sizes) EXPECT_FALSE(CheckMeanEan128ModuleWidths(s, 3)) << s[0];
}

TEST(EdgeSafety, GeneralNormaliserStaysInsideTheList) {
    const struct {
        const char* what;
        std::vector<double> edges;
        int first, count, bar_count;
    } cases[] = {
        {"empty list", {}, 0, 0, 0},
        {"one position", {1.0}, 0, 1, 0},
        {"window past the end", {0, 1, 2, 3}, 2, 5, 1},
        {"negative first", {0, 1, 2, 3}, -1, 2, 1},
        {"negative count", {0, 1, 2, 3}, 1, -2, 0},
        {"more bars than the list holds", {0, 1, 2, 3}, 0, 3, 9},
    };
    for (const auto& c : cases) {
        // The old entries and the ratio of 7 make it visible that a refused window clears both
        // outputs instead of leaving them alone.
        std::vector<char> modules{1, 2, 3};
        double ratio = 7.0;
        bk1dNormalizeBars(c.edges, modules, ratio, c.first, c.count, 11, c.bar_count, 4);
        EXPECT_TRUE(modules.empty()) << c.what;
        EXPECT_EQ(0.0, ratio) << c.what;
    }
    // NaN and huge widths saturate there too.
    std::vector<char> modules;
    double ratio = 0.0;
    // The window covers just the first element, 2 units for 2 modules, yet all four elements of
    // the list are counted with that size, the NaN and 1e300 ones included.
    bk1dNormalizeBars({0, 2, NaN, 1e300, 11}, modules, ratio, 0, 1, 2, 0, 1);
    EXPECT_EQ(4u, modules.size());
}

} // namespace
