// Seeded random round trips: random GS1-128 symbols drawn as edge positions, in both
// directions, read back through the decoder object.
#include "bk1d_ean128.h"
#include "support/gs1_encoder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Encodes symbols, turns their widths into edge positions and compares what the decoder reads with
// the text the encoder recorded along the way. The fixture is built anew for each test, so the
// tests share no decoder, while all trials within one test use the same object. Two tests draw
// random symbols and name their seed on failure; the third uses one fixed symbol of the greatest
// length.
class RoundTrip : public testing::Test {
protected:
    void TearDown() override { delete_server_interface(0, decoder); }
    decoder_1d_interface* decoder = new_server_interface(0);
};

TEST_F(RoundTrip, RandomSymbolsReadBackInBothDirections) {
    // Each run draws new symbols. To repeat a failure, put the seed from the trace here.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> module(0.8, 12.0), offset(-500.0, 3000.0);
    int failures = 0;
    // Gives up after five failures, so that a broken decoder does not flood the log.
    for (int trial = 0; trial < 2000 && failures < 5; ++trial) {
        const gs1::Symbol symbol = gs1::random_symbol(rng, 40);
        const std::vector<char> widths = gs1::widths(symbol.values);
        const double m = module(rng);
        // Each edge moves by at most 0.08 module, so a width is off by at most 0.16. The window
        // length errs as little, which adds about 0.06 for a 4-module element, and the total stays
        // well under the half module at which a count would change.
        std::vector<double> edges = gs1::edges(widths, m, offset(rng), 0.08 * m, rng);
        const bool backwards = trial % 2 == 1;
        if (backwards) edges = std::vector<double>(edges.rbegin(), edges.rend());

        bk1d_result result;
        result.edges = edges;
        const bool read = decoder->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0, nullptr);
        // The lookup inserts a default record when the read failed, so the reference is valid
        // either way.
        const bk1d_candidate_result& c = result.candidates["ean128"];
        // A symbol can have no text, for instance one function character whose check value renders
        // as nothing. For such a symbol the flag is expected to be false even when the line runs
        // backwards.
        const bool right = read && c.text == symbol.text && c.check_text == symbol.check_text &&
                           c.modules == widths && c.reversed == (backwards && !symbol.text.empty());
        if (!right) {
            ++failures;
            ADD_FAILURE() << "trial " << trial << (backwards ? " backwards" : " forwards")
                          << ", module " << m << ", " << symbol.values.size() << " values";
        }
    }
}

TEST_F(RoundTrip, StrippedTextIsTheDataAlone) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 300; ++trial) {
        const gs1::Symbol symbol = gs1::random_symbol(rng, 20);
        bk1d_result result;
        result.edges = gs1::edges(gs1::widths(symbol.values), 3.0, 10.0, 0.2, rng);
        ASSERT_TRUE(decoder->decode(result, BK1D_CHECKSUM_VERIFY_STRIP, nullptr, 0, nullptr))
            << "trial " << trial;
        // The encoder appends the check text to the end of the text, so cutting off its length
        // leaves the data. An empty check text cuts nothing.
        const std::string data =
            symbol.text.substr(0, symbol.text.size() - symbol.check_text.size());
        ASSERT_EQ(data, result.candidates["ean128"].text) << "trial " << trial;
    }
}

TEST_F(RoundTrip, LongestLineThatFitsIsRead) {
    // 98 symbol characters: FNC1, 96 data values, check: 602 positions.
    std::vector<int> values{105, 102};
    std::string digits;
    for (int i = 0; i < 96; ++i) {
        values.push_back(i);
        // Set C stands for two digits per value, so the leading zero must be kept: 7 gives 07.
        digits += std::to_string(i / 10) + std::to_string(i % 10);
    }
    values = gs1::with_check(values);
    bk1d_result result;
    // With the start there are 99 characters of six elements, plus the stop's seven: 601 widths
    // and so 602 positions.
    result.edges = gs1::edges(gs1::widths(values));
    ASSERT_EQ(602u, result.edges.size());
    ASSERT_TRUE(decoder->decode(result, BK1D_CHECKSUM_VERIFY_STRIP, nullptr, 0, nullptr));
    EXPECT_EQ(digits, result.candidates["ean128"].text);
}

} // namespace
