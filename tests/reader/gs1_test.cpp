// GS1 element strings, the GS1-128 encoder and the GS1 reading of module widths.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "code128.h"
#include "code128_symbol.h"
#include "golden_lines.h"
#include "gs1_ai.h"
#include "gs1_element.h"
#include "gs1_read.h"

namespace {

// A string rather than a char, so that a literal joined to it with + gives a std::string.
const std::string GS(1, gs1::FNC1_CHAR);

// Accepted rows are formatted again after parsing, so both bracket styles must come out with
// parentheses. Refused rows must name their fault.
TEST(Gs1ElementString, ReadsBothStylesAndRefusesBadElements) {
    struct row {
        const char* text;
        const char* parenthesised; // null: refused
        // Searched for anywhere in the message, and only for refused rows, so the wording round it
        // may change.
        const char* error_part;    // a piece of the error message
    };
    // The first bracket settles the style, and brackets of the other style then count as data: in
    // the mixed row the 14 digits and the 6 characters of "[10]AB" make the 20 of the message.
    const row rows[] = {
        {"(01)09501101530003(17)140704(10)AB-123", "(01)09501101530003(17)140704(10)AB-123", ""},
        {"[01]09501101530003[10]AB-123", "(01)09501101530003(10)AB-123", ""},
        {"(3103)000250(21)X1", "(3103)000250(21)X1", ""},
        {"(00)106141411234567897", "(00)106141411234567897", ""},
        {"", nullptr, "empty"},
        {"01095011015300", nullptr, "begins with"},
        {"(01)09501101530004", nullptr, "check digit should be 3"},
        {"(01)0950110153000", nullptr, "needs 14 characters"},
        {"(17)141304", nullptr, "not a date"},
        {"(10)", nullptr, "has no data"},
        {"(10)AB CD", nullptr, "not allowed"},
        {"(10)123456789012345678901", nullptr, "1 to 20"},
        {"(23)1", nullptr, "unknown Application Identifier"},
        {"(0x)1", nullptr, "not a number"},
        {"(01)09501101530003[10]AB", nullptr, "needs 14 characters, got 20"}, // styles mixed
        {"(01", nullptr, "no ')'"},
        {"(30)12A", nullptr, "digits only"},
    };
    for (const row& r : rows) {
        gs1::parse_result parsed = gs1::parse_element_string(r.text);
        if (r.parenthesised) {
            ASSERT_TRUE(parsed.ok()) << r.text << ": " << parsed.error;
            EXPECT_EQ(gs1::format_parenthesised(parsed.elements), r.parenthesised);
        } else {
            EXPECT_FALSE(parsed.ok()) << r.text;
            EXPECT_NE(parsed.error.find(r.error_part), std::string::npos)
                << r.text << ": " << parsed.error;
        }
    }
}

TEST(Gs1ElementString, FnC1FollowsVariableLengthElementsButTheLast) {
    // Does not look at whether the parse succeeded, so it is only for element strings known to be
    // valid.
    auto carried = [](const char* text) {
        return gs1::to_carried(gs1::parse_element_string(text).elements);
    };
    // No separator at all here: 01 and 17 have fixed lengths, and the variable-length 10 comes
    // last.
    EXPECT_EQ(carried("(01)09501101530003(17)140704(10)AB-123"),
              "01095011015300031714070410AB-123");
    EXPECT_EQ(carried("(10)AB-123(17)140704"), "10AB-123" + GS + "17140704");
    // Three variable-length elements take two separators, since the end of the data closes the
    // third.
    EXPECT_EQ(carried("(21)12(10)X(30)5"), "2112" + GS + "10X" + GS + "305");
}

TEST(Gs1ElementString, CarriedDataReadBackIntoElements) {
    struct row {
        std::string carried;
        const char* parenthesised; // null: refused
    };
    // Reading is more lenient than writing: an FNC1 after fixed-length data is accepted although
    // to_carried puts none there, so such data do not come back character for character. An FNC1
    // with nothing behind it is refused.
    const row rows[] = {
        {"01095011015300031714070410AB-123", "(01)09501101530003(17)140704(10)AB-123"},
        {"10AB-123" + GS + "17140704", "(10)AB-123(17)140704"},
        {"0109501101530003" + GS + "10X", "(01)09501101530003(10)X"}, // FNC1 after fixed data
        {"10AB" + GS, nullptr},                                       // FNC1 at the end
        {"23123", nullptr},                                           // no such AI
        {"010950110153", nullptr},                                    // cut short
        {"", nullptr},
    };
    for (const row& r : rows) {
        gs1::parse_result parsed = gs1::parse_carried(r.carried);
        if (r.parenthesised) {
            ASSERT_TRUE(parsed.ok()) << parsed.error;
            EXPECT_EQ(gs1::format_parenthesised(parsed.elements), r.parenthesised);
        } else {
            EXPECT_FALSE(parsed.ok()) << r.carried;
        }
    }
}

TEST(Gs1Ai, TableKnowsLengthsAndFourDigitFamilies) {
    const gs1::ai_info* gtin = gs1::lookup_ai("01");
    ASSERT_NE(gtin, nullptr);
    EXPECT_TRUE(gs1::is_fixed_length(*gtin));
    EXPECT_EQ(gtin->max_length, 14);
    const gs1::ai_info* batch = gs1::lookup_ai("10");
    ASSERT_NE(batch, nullptr);
    EXPECT_FALSE(gs1::is_fixed_length(*batch));
    EXPECT_EQ(batch->max_length, 20);
    // The fourth digit belongs to the key, so "3102" is found while its first three digits alone
    // are not.
    ASSERT_NE(gs1::lookup_ai("3102"), nullptr);
    EXPECT_EQ(gs1::lookup_ai("310"), nullptr);
    EXPECT_EQ(gs1::lookup_ai("23"), nullptr);
    // Weights 3 and 1 alternate from the right: 3*1 + 5*3 + 1 + 1 + 1*3 + 5*3 + 9 = 47, and 3 more
    // make a multiple of 10.
    EXPECT_EQ(gs1::mod10_check_digit("0950110153000"), 3);
    EXPECT_EQ(gs1::mod10_check_digit("10614141123456789"), 7);
}

// The values of a symbol character by character, without start, FNC1 and check.
std::vector<int> data_values(const gs1::encoding& e) {
    // Needs an encoding made with the GS1 flag and at least three values; a plain symbol would
    // lose its first data value. {105, 102, 12, 34, 56, 42} gives {12, 34, 56}.
    return std::vector<int>(e.values.begin() + 2, e.values.end() - 1);
}

TEST(Code128Encoder, ShortestSequenceThroughTheCodeSets) {
    struct row {
        std::string carried;
        std::size_t length;    // data values of the shortest symbol
        std::vector<int> data; // the values where only one sequence is that short
    };
    // "12345" takes 4 values either as 12, 34, a switch and 5, or as 1, a switch, 23 and 45, so
    // only its length is fixed. With two control characters before "ab" one switch costs 5 values
    // where two shifts would cost 6. The literals are split after the hexadecimal escapes because
    // a following a or b would be taken as another hexadecimal digit.
    const row rows[] = {
        {"1234", 2, {12, 34}},
        {"ab", 2, {65, 66}},
        {"AB", 2, {33, 34}}, // code set A or B, the same values
        {"12345", 4, {}},    // one digit outside code set C, before or after
        {"a\x01"
         "b",
         4,
         {65, code128::SHIFT, 65, 66}},
        {"\x01\x02"
         "ab",
         5,
         {65, 66, code128::CODE_B, 65, 66}},
        {"10AB" + GS + "17", 7, {}},
        {"0109501101530003", 8, {1, 9, 50, 11, 1, 53, 0, 3}},
    };
    for (const row& r : rows) {
        gs1::encoding e = gs1::encode_code128(r.carried, true);
        // Must stop the test on failure, as the lines below index into the values and cut both
        // ends off.
        ASSERT_TRUE(e.ok()) << e.error;
        EXPECT_EQ(e.values[1], code128::FNC1);
        EXPECT_EQ(data_values(e).size(), r.length) << r.carried;
        if (!r.data.empty()) {
            EXPECT_EQ(data_values(e), r.data) << r.carried;
        }
        std::string back;
        // The leading FNC1 marks the symbol and is left out of the text, while one between
        // elements comes back as GS.
        ASSERT_TRUE(gs1::carried_text(e.values, back));
        EXPECT_EQ(back, r.carried);
    }
    // The last letter is two UTF-8 bytes above 127, outside the ASCII range that the code sets
    // cover.
    EXPECT_FALSE(gs1::encode_code128("caf\xc3\xa9", true).ok());
}

TEST(Code128Encoder, CheckValueAndPatternsFromTheSharedTable) {
    // Start C, FNC1, 12, 34, 56: (105 + 102 + 2*12 + 3*34 + 4*56) mod 103 = 42.
    gs1::encoding e = gs1::encode_code128("123456", true);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.values, (std::vector<int>{105, 102, 12, 34, 56, 42}));
    std::vector<int> widths = gs1::module_widths(e.values);
    // Six widths for each character and seven for the stop pattern, which module_widths adds
    // itself: 6 * 6 + 7 = 43.
    ASSERT_EQ(widths.size(), 6u * e.values.size() + 7u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(widths[static_cast<std::size_t>(i)], code128::patterns[105][i]);
    std::vector<double> edges = gs1::edge_positions(widths, 2.5, 10.0);
    EXPECT_DOUBLE_EQ(edges.front(), 10.0);
    // Six characters of 11 modules and a stop of 13 make 79 modules, so the last edge lies at 10 +
    // 197.5 = 207.5.
    EXPECT_DOUBLE_EQ(edges.back(), 10.0 + 2.5 * (11 * 6 + 13));
    // Without FNC1 the first data pair moves up to weight 1, which changes the check value to 353
    // mod 103 = 44.
    gs1::encoding plain = gs1::encode_code128("123456", false);
    EXPECT_EQ(plain.values,
              (std::vector<int>{105, 12, 34, 56, (105 + 12 + 2 * 34 + 3 * 56) % 103}));
}

// Turns symbol values into the char widths that values_from_modules and read_gs1 take. The values
// include start and check but no stop; widths of 1 to 4 modules fit a char.
std::vector<char> modules_of(const std::vector<int>& values) {
    std::vector<char> modules;
    for (int w : gs1::module_widths(values)) modules.push_back(static_cast<char>(w));
    return modules;
}

TEST(Code128Encoder, SeededRandomTextsReadBackThroughTheModuleWidths) {
    // Fixed, so that a failing round comes back on the next run; the messages give seed and round.
    const unsigned seed = 20240611;
    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
        std::string carried;
        const int length = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) {
            // A quarter digits, a quarter any ASCII character with the control characters, and
            // half printable ones from 32 to 126, so that the texts mix what suits code sets A, B
            // and C.
            int pick = static_cast<int>(random() % 4);
            carried += pick == 0   ? static_cast<char>('0' + random() % 10)
                       : pick == 1 ? static_cast<char>(random() % 128)
                                   : static_cast<char>(32 + random() % 95);
        }
        for (bool gs1_symbol : {true, false}) {
            gs1::encoding e = gs1::encode_code128(carried, gs1_symbol);
            ASSERT_TRUE(e.ok());
            std::vector<int> values = gs1::values_from_modules(modules_of(e.values));
            ASSERT_EQ(values, e.values) << "seed " << seed << " round " << round;
            // The check value is worked out over start and data, so the check character itself has
            // to come off first.
            std::vector<int> body(e.values.begin(), e.values.end() - 1);
            EXPECT_EQ(gs1::check_value(body), e.values.back());
            std::string back;
            ASSERT_TRUE(gs1::carried_text(e.values, back));
            // For a plain symbol the test asks only that a text can be had from the values, not
            // which one.
            if (gs1_symbol) {
                EXPECT_EQ(back, carried) << "seed " << seed << " round " << round;
            }
        }
    }
}

TEST(Gs1Reading, OnlyGs1SymbolsWithAHoldingCheckCharacterHaveOne) {
    gs1::encoding e = gs1::encode_code128("10AB-123" + GS + "17140704", true);
    gs1::reading ok = gs1::read_gs1(modules_of(e.values));
    ASSERT_TRUE(ok.ok()) << ok.error;
    EXPECT_EQ(ok.text, "(10)AB-123(17)140704"); // the FNC1 delimits the batch

    // The check character holds here, so the refusal comes from the absent FNC1 alone.
    gs1::encoding plain = gs1::encode_code128("10AB-123", false);
    EXPECT_NE(gs1::read_gs1(modules_of(plain.values)).error.find("no FNC1"), std::string::npos);

    std::vector<int> wrong = e.values;
    // The remainder keeps the value within 0 to 102, where it still has a pattern: 102 becomes 0.
    // The widths stay readable and only the check fails.
    wrong.back() = (wrong.back() + 1) % 103;
    EXPECT_EQ(gs1::read_gs1(modules_of(wrong)).error, "wrong check character");

    // FNC1 and check character are both right, but "he" begins no Application Identifier.
    gs1::encoding not_gs1 = gs1::encode_code128("hello", true);
    EXPECT_FALSE(gs1::read_gs1(modules_of(not_gs1.values)).ok());

    // The count fits three characters and a stop (3 * 6 + 7), but six widths of 1 add up to 6
    // modules instead of 11.
    std::vector<char> garbage(25, 1);
    EXPECT_EQ(gs1::read_gs1(garbage).error, "not a Code 128 symbol");
}

TEST(Code128Symbol, AgreesWithTheLinesOfAnotherEncoder) {
    const std::vector<golden::line> lines = golden::load();
    ASSERT_FALSE(lines.empty()) << "no golden lines";
    for (const golden::line& l : lines) {
        SCOPED_TRACE(l.data);
        std::string carried = golden::unescaped(l.data);
        // A GS1 line holds a bracketed element string, which must be turned into carried data
        // before it can be compared with what the symbol gives.
        if (l.gs1) {
            gs1::parse_result parsed = gs1::parse_element_string(l.data);
            ASSERT_TRUE(parsed.ok()) << parsed.error;
            carried = gs1::to_carried(parsed.elements);
        }
        // Read back through the pattern table, the values carry the text and their check holds.
        const std::vector<int> values = gs1::values_from_modules(l.widths);
        ASSERT_FALSE(values.empty());
        const std::vector<int> widths = gs1::module_widths(values);
        // Widths made anew from the values must match the whole line, stop pattern included.
        EXPECT_EQ(l.widths, std::vector<char>(widths.begin(), widths.end()));
        EXPECT_EQ(values.back(),
                  gs1::check_value(std::vector<int>(values.begin(), values.end() - 1)));
        std::string read;
        ASSERT_TRUE(gs1::carried_text(values, read));
        EXPECT_EQ(carried, read);
        // Both encoders find a shortest symbol (which of several equal ones may differ).
        gs1::encoding ours = gs1::encode_code128(carried, l.gs1);
        ASSERT_TRUE(ours.ok()) << ours.error;
        // Both counts include start and check, so equal sizes mean equally long symbols.
        EXPECT_EQ(values.size(), ours.values.size());
    }
}

} // namespace
