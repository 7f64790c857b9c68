// Symbol values to text through the three code sets, and the expected check character.
#include "bk1d_ean128.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Pushes one char per value, so the result may hold zero bytes; a literal passed as const char*
// would end at the first 0, as in {105, 12, 34, 56, 0}.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Built with a length of 1: the plain literal "\0" would convert to an empty string, and NUL + "8"
// would then hold one character instead of two.
const std::string NUL(1, '\0');

// The byte string leaves out FNC1: the start value is followed at once by the data and ends with
// the received check value. The checksum still adds 102 for FNC1.
struct TranslationCase {
    const char* what;
    std::string values;
    std::string text, check_text;
};

// In the SHIFT row before the check, 103 + 102 + 2*98 = 401 and 401 mod 103 = 92. In the text 92
// is read through set B as "|", while the second result renders it in set A as 0x1c.
const TranslationCase translation_cases[] = {
    {"code C digits", bytes({105, 12, 34, 56, 42}), "12345642", "42"},
    {"start B, CODE C", bytes({104, 99, 12, 34, 61}), "123461", "61"},
    {"start C, CODE B", bytes({105, 12, 100, 33, 45}), "12AM", "M"},
    {"start C, CODE A to control characters", bytes({105, 7, 101, 65, 33, 22}),
     "07\x01"
     "A6",
     "6"},
    {"start A, CODE B to lower case", bytes({103, 33, 100, 65, 7}), "Aa'", "'"},
    {"start B, CODE A", bytes({104, 65, 101, 65, 75}), "a\x01\x0b", "\x0b"},
    {"start A, SHIFT reads one character of B", bytes({103, 98, 74, 33, 34}), "jAB", "B"},
    {"start B, SHIFT reads one character of A", bytes({104, 98, 74, 33, 35}),
     "\x0a"
     "AC",
     "C"},
    {"FNC1 inside the data", bytes({104, 40, 102, 41, 35}), "HIC", "C"},
    {"FNC1 inside code C data", bytes({105, 12, 102, 34, 55}), "123455", "55"},
    {"FNC2, FNC3, FNC4 in B leave nothing", bytes({104, 33, 96, 97, 100, 34, 4}), "AB$", "$"},
    {"FNC2, FNC3, FNC4 in A leave nothing", bytes({103, 33, 96, 97, 101, 34, 8}), "AB(", "("},
    {"96 and 97 are digits in C", bytes({105, 96, 97, 72}), "969772", "72"},
    {"lower case l", bytes({104, 76, 49}), "lQ", "Q"},
    {"NUL in code set A stays in the text", bytes({103, 64, 24}), NUL + "8", "8"},
    {"check value 101 in A renders NUL", bytes({103, 33, 34, 35, 101}), "ABC" + NUL, NUL},
    {"check value 100 in C renders nothing", bytes({105, 2, 66, 100}), "0266", ""},
    {"SHIFT before the check character shifts it", bytes({103, 98, 92}), "|", "\x1c"},
    {"only the check character", bytes({104, 0}), " ", " "},
};

TEST(Translation, CodeSetTable) {
    for (const TranslationCase& c : translation_cases) {
        const std::pair<std::string, std::string> got = decode(c.values);
        EXPECT_EQ(c.text, got.first) << c.what;
        EXPECT_EQ(c.check_text, got.second) << c.what;
    }
}

TEST(Translation, ChecksumCountsStartFnc1AndWeightedData) {
    // (105 + 102 + 2*12 + 3*34 + 4*56) mod 103 = 557 mod 103 = 42, whatever check was read.
    EXPECT_EQ("42", decode(bytes({105, 12, 34, 56, 0})).second);
    // Two bytes: only start and FNC1 count, (105 + 102) mod 103 = 1.
    EXPECT_EQ(std::make_pair(std::string("00"), std::string("01")), decode(bytes({105, 0})));
}

// Sets A and B hold a NUL for 96 to 102, but codeA[64] is a NUL too, and that one is data. The
// table entry alone therefore cannot tell a function value from a character.
TEST(Translation, CodeSetTables) {
    EXPECT_EQ(' ', codeA[0]);
    EXPECT_EQ('_', codeA[63]);
    EXPECT_EQ('\0', codeA[64]);
    EXPECT_EQ('\x1f', codeA[95]);
    EXPECT_EQ(' ', codeB[0]);
    EXPECT_EQ('`', codeB[64]);
    EXPECT_EQ('\x7f', codeB[95]);
    for (int v = 96; v <= 102; ++v) {
        EXPECT_EQ('\0', codeA[v]) << v;
        EXPECT_EQ('\0', codeB[v]) << v;
    }
    EXPECT_EQ("00", codeC[0]);
    EXPECT_EQ("07", codeC[7]);
    EXPECT_EQ("99", codeC[99]);
    for (int v = 100; v <= 102; ++v) EXPECT_EQ("", codeC[v]) << v;
}

} // namespace

namespace {

TEST(Translation, LongValueStringsTranslateWhole) {
    // Longer than any scan line holds: start C, then 299 values through C and B, the last one
    // the check character.  Each value counts with its position in the symbol.
    for (std::size_t data : {254u, 255u, 256u, 299u}) {
        // The finished string has data + 1 bytes: the start, data - 1 values and the check, so
        // lengths 255, 256, 257 and 300 are tried.
        std::string values(1, static_cast<char>(105));
        std::string text;
        unsigned sum = 105 + 102;
        for (std::size_t i = 1; i < data; ++i) {
            const int v = i == data / 2 ? 100 : static_cast<int>(i % 90); // CODE B half way
            values.push_back(static_cast<char>(v));
            // FNC1 takes weight 1, so the value at index 1 weighs 2.
            sum += static_cast<unsigned>((i + 1) * v);
            // The switch value counts in the checksum but leaves no text.
            if (v == 100) continue;
            if (i < data / 2)
                text += codeC[v];
            else
                text.push_back(codeB[v]);
        }
        values.push_back(static_cast<char>(33)); // received check character: A
        text.push_back('A');
        const std::pair<std::string, std::string> got = decode(values);
        EXPECT_EQ(text, got.first) << data;
        // The second result comes from the computed sum, not from the received 33.
        EXPECT_EQ(std::string(1, codeB[sum % 103]), got.second) << data;
    }
}

} // namespace
