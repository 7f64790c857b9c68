// The module-width recogniser: its language, the moment it translates, its globals.
#include "bk1d_ean128.h"
#include "code128.h"
#include "support/gs1_encoder.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using Widths = std::vector<char>;

// Widths of the values, without a stop.
Widths patterns_of(std::initializer_list<int> values) {
    Widths out;
    for (int v : values)
        for (int e = 0; e < code128::element_count(v); ++e)
            out.push_back(static_cast<char>(code128::patterns[v][e]));
    return out;
}

// Takes the left operand by value and appends to that copy, so constants such as STOP can be
// operands without changing.
Widths operator+(Widths a, const Widths& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Value 0 becomes a NUL character that counts towards the length, which a plain string literal
// would not manage.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

const Widths STOP = patterns_of({code128::STOP});
// Must stand after STOP, since these constants are initialised in the order they are written. Five
// values of six elements and the stop's seven make the 37.
const Widths VALID = patterns_of({104, 102, 17, 18, 0}) + STOP; // 37 elements

Widths reversed(Widths w) {
    return Widths(w.rbegin(), w.rend());
}

// The lexer gives WIDTH_1 for 0 as well as for 1, so the changed widths must parse like the
// original ones.
Widths ones_as_zeros(Widths w) {
    for (char& c : w)
        if (c == 1) c = 0;
    return w;
}

// Marks decoded before a parse. If it is still there afterwards, no translation took place.
const std::pair<std::string, std::string> UNTOUCHED{"untouched", "u"};

// The values leave out the FNC1 after the start, which the grammar requires but does not pass on.
// The index counts the elements the lexer has consumed, including a lookahead the parser could not
// use.
struct ParseCase {
    const char* what;
    Widths widths;
    int result;
    std::string values; // what reaches the translation; empty: decoded stays untouched
    int index;          // _index after the parse
    int lookahead;      // yychar after the parse
};

// Without FNC1 the parser has taken the start's six elements and then meets a 1 where FNC1 begins
// with 4, so it stops at index 7 with WIDTH_1. Translation happens once the stop is complete,
// before the end of input is confirmed: one extra element gives result 1 although decoded has
// already changed. An element wider than 4 counts as the end but is consumed, hence 38 and not 37.
const ParseCase parse_cases[] = {
    {"empty input", {}, 1, "", 0, 0},
    {"shortest symbol: start, FNC1, one value, stop", patterns_of({104, 102, 17}) + STOP, 0,
     bytes({104, 17}), 25, 0},
    {"start B, FNC1, 17, 18, 0", VALID, 0, bytes({104, 17, 18, 0}), 37, 0},
    {"start A", patterns_of({103, 102, 33, 44}) + STOP, 0, bytes({103, 33, 44}), 31, 0},
    {"start C", patterns_of({105, 102, 12, 99}) + STOP, 0, bytes({105, 12, 99}), 31, 0},
    {"start A, FNC1 and directly the stop", patterns_of({103, 102}) + STOP, 1, "", 15, WIDTH_3},
    {"start B, FNC1 and directly the stop", patterns_of({104, 102}) + STOP, 1, "", 15, WIDTH_3},
    {"start C, FNC1 and directly the stop", patterns_of({105, 102}) + STOP, 1, "", 15, WIDTH_3},
    {"no FNC1 after the start", patterns_of({104, 17, 18}) + STOP, 1, "", 7, WIDTH_1},
    {"start value in the data", patterns_of({104, 102, 17, 103, 18}) + STOP, 1, "", 22, WIDTH_4},
    {"start C value in the data", patterns_of({104, 102, 17, 105, 18}) + STOP, 1, "", 22, WIDTH_2},
    {"FNC1 in the data", patterns_of({104, 102, 40, 102, 41, 35}) + STOP, 0,
     bytes({104, 40, 102, 41, 35}), 43, 0},
    {"FNC1 as the only data value", patterns_of({104, 102, 102}) + STOP, 0, bytes({104, 102}), 25,
     0},
    {"widths of 0 read as 1", ones_as_zeros(VALID), 0, bytes({104, 17, 18, 0}), 37, 0},
    {"element wider than 4 after the stop ends the input", VALID + Widths{7, 1, 2, 3}, 0,
     bytes({104, 17, 18, 0}), 38, 0},
    {"element of 255 after the stop", VALID + Widths{static_cast<char>(255)}, 0,
     bytes({104, 17, 18, 0}), 38, 0},
    {"element wider than 4 before the stop", patterns_of({104, 102, 17}) + Widths{5} + STOP, 1, "",
     19, 0},
    {"first element wider than 4", Widths{9} + VALID, 1, "", 1, 0},
    {"one element too many after the stop", VALID + Widths{1}, 1, bytes({104, 17, 18, 0}), 38,
     WIDTH_1},
    {"a second symbol after the stop", VALID + VALID, 1, bytes({104, 17, 18, 0}), 38, WIDTH_2},
    {"reversed widths", reversed(VALID), 1, "", 4, WIDTH_1},
    {"stop without its final bar", Widths(VALID.begin(), VALID.end() - 1), 1, "", 36, 0},
    {"stop reversed", patterns_of({104, 102, 17}) + reversed(STOP), 1, "", 22, WIDTH_1},
};

TEST(Recognizer, LanguageTable) {
    for (const ParseCase& c : parse_cases) {
        SCOPED_TRACE(c.what);
        // The recogniser works on globals that outlive a parse, so the marker has to be set again
        // for each row, and setup_lexer must run before yyparse.
        decoded = UNTOUCHED;
        setup_lexer(c.widths);
        EXPECT_EQ(c.result, yyparse());
        EXPECT_EQ(c.result == 0 ? 0 : 1, yynerrs);
        // The expectation goes through the same decode function, so this table tests which values
        // arrive and not how they become text.
        EXPECT_EQ(c.values.empty() ? UNTOUCHED : decode(c.values), decoded);
        EXPECT_EQ(static_cast<std::uint32_t>(c.index), _index);
        EXPECT_EQ(c.lookahead, yychar);
        EXPECT_TRUE(yylval.empty());
    }
}

TEST(Recognizer, EveryDataValueReachesTheTranslation) {
    std::string values(1, static_cast<char>(104));
    Widths widths = patterns_of({104, 102});
    // Runs through 102, so the code switches, SHIFT and FNC1 occur as data too: 103 data values
    // after the start and the leading FNC1.
    for (int v = 0; v <= code128::FNC1; ++v) {
        values.push_back(static_cast<char>(v));
        widths = widths + patterns_of({v});
    }
    setup_lexer(widths + STOP);
    ASSERT_EQ(0, yyparse());
    EXPECT_EQ(decode(values), decoded);
}

TEST(Recognizer, LexerCopiesItsInputAndMapsWidthsToTokens) {
    Widths widths{0, 1, 2, 3, 4, 5, static_cast<char>(200)};
    setup_lexer(widths);
    widths.clear(); // the lexer keeps its own copy
    // The widths 5 and 200 give 0, the end of input, but still move the index on. Once the list is
    // used up the index stays at 7, however often the lexer is called.
    const int expected[] = {WIDTH_1, WIDTH_1, WIDTH_2, WIDTH_3, WIDTH_4, 0, 0, 0, 0};
    const std::uint32_t index_after[] = {1, 2, 3, 4, 5, 6, 7, 7, 7};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(expected[i], yylex()) << i;
        EXPECT_EQ(index_after[i], _index) << i;
    }
    ASSERT_EQ(7u, _bar_thicknesses.size());
    // The stored copy must be unsigned; as a signed char this width would be -56 and no longer
    // count as too wide.
    EXPECT_EQ(200, _bar_thicknesses[6]);
}

TEST(Recognizer, SecondParseWithoutNewInputIsRejected) {
    setup_lexer(VALID);
    ASSERT_EQ(0, yyparse());
    // The index still stands at the end of the list, so the parser sees an empty input and rejects
    // it.
    EXPECT_EQ(1, yyparse());
    EXPECT_EQ(1, yynerrs);
}

TEST(Recognizer, EncoderSymbolsAreAccepted) {
    // The test encoder's widths and the recogniser agree on every value.
    const std::vector<int> values = gs1::with_check({105, 102, 12, 34, 56});
    setup_lexer(gs1::widths(values));
    ASSERT_EQ(0, yyparse());
    // The check value is (105 + 102 + 2*12 + 3*34 + 4*56) mod 103 = 557 mod 103 = 42, which set C
    // writes as two digits. It ends the full text and is also returned by itself.
    EXPECT_EQ(std::make_pair(std::string("12345642"), std::string("42")), decoded);
}

} // namespace
