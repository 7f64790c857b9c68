// The decoder against scan lines of symbols that zint encoded: every symbol value's pattern,
// read in both directions, each line with the text it must give.
#include "bk1d_ean128.h"
#include "golden_lines.h"
#include "support/gs1_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

const std::vector<golden::line>& lines() {
    static const std::vector<golden::line> loaded = golden::load();
    return loaded;
}

TEST(GoldenLines, CoverEveryPattern) {
    // Told apart by their widths alone, not by the decoder's table: 106 six-element patterns
    // of the symbol characters and start characters, and the stop.
    ASSERT_FALSE(lines().empty()) << "no golden lines";
    std::set<std::vector<char>> patterns;
    for (const golden::line& l : lines()) {
        ASSERT_EQ(0u, (l.widths.size() - 7) % 6) << l.data;
        for (std::size_t i = 0; i + 7 < l.widths.size(); i += 6)
            patterns.insert(std::vector<char>(l.widths.begin() + i, l.widths.begin() + i + 6));
        patterns.insert(std::vector<char>(l.widths.end() - 7, l.widths.end()));
    }
    EXPECT_EQ(107u, patterns.size());
}

TEST(GoldenLines, ReadInBothDirections) {
    decoder_1d_interface* decoder = new_server_interface(0);
    std::mt19937 rng(1);
    for (const golden::line& l : lines())
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(l.data + (reversed ? ", reversed" : ""));
            bk1d_result result;
            result.edges = gs1::edges(l.widths, 2.5, 40.0, 0.0, rng);
            if (reversed) std::reverse(result.edges.begin(), result.edges.end());
            const bool read =
                decoder->decode(result, BK1D_CHECKSUM_VERIFY_STRIP, nullptr, 0, nullptr);
            if (l.text == "-") { // a plain Code 128 symbol: no FNC1 after its start
                EXPECT_FALSE(read);
                continue;
            }
            ASSERT_TRUE(read);
            const bk1d_candidate_result& c = result.candidates["ean128"];
            EXPECT_EQ(l.text, c.text);
            EXPECT_EQ(reversed, c.reversed);
            EXPECT_EQ(l.widths, c.modules);
        }
    delete_server_interface(0, decoder);
}

} // namespace
