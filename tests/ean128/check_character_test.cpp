// Check character verification by flag.
#include "bk1d_ean128.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs do_checksum over a table of texts, check texts and flags and compares the text it returns.
// With a verifying flag the text must end in the check text: a match gives the text whole or
// without that ending, a mismatch gives an empty string.
struct CheckCase {
    const char* what;
    std::string text, check_text;
    int flags;
    std::string verify_result; // what do_checksum returns
};

// "01234542" without "42" leaves "012345", while "HIC" does not end in "D". An empty check text
// matches and strips nothing. The NUL row passes explicit lengths, since a plain literal would end
// at the NUL.
const CheckCase check_cases[] = {
    {"two-digit check kept", "01234542", "42", BK1D_CHECKSUM_VERIFY, "01234542"},
    {"two-digit check stripped", "01234542", "42", BK1D_CHECKSUM_VERIFY_STRIP, "012345"},
    {"two-digit check ignored", "01234542", "42", BK1D_CHECKSUM_IGNORE, "01234542"},
    {"wrong check, verify", "HIC", "D", BK1D_CHECKSUM_VERIFY, ""},
    {"wrong check, strip", "HIC", "D", BK1D_CHECKSUM_VERIFY_STRIP, ""},
    {"wrong check, ignore", "HIC", "D", BK1D_CHECKSUM_IGNORE, "HIC"},
    {"empty check text, verify", "1234", "", BK1D_CHECKSUM_VERIFY, "1234"},
    {"empty check text, strip", "1234", "", BK1D_CHECKSUM_VERIFY_STRIP, "1234"},
    {"unknown flag 5 behaves like ignore", "HIC", "D", 5, "HIC"},
    {"NUL check character", std::string("ABC\0", 4), std::string(1, '\0'),
     BK1D_CHECKSUM_VERIFY_STRIP, "ABC"},
    {"too long check text, ignore", "7", "42", BK1D_CHECKSUM_IGNORE, "7"},
};

TEST(CheckCharacter, FlagTable) {
    for (const CheckCase& c : check_cases) {
        std::string check = c.check_text;
        EXPECT_EQ(c.verify_result,
                  do_checksum(c.text, check, static_cast<BK1D_CHECKSUMFLAGS>(c.flags)))
            << c.what;
        EXPECT_EQ(c.check_text, check) << c.what << ": check text is read only";
    }
}

TEST(CheckCharacter, CheckTextLongerThanTextIsOutOfRangeWhenVerifying) {
    // A one-character text has no two-character ending to compare, so an exception is expected,
    // not the empty string of a mismatch.
    std::string check = "42";
    EXPECT_THROW(do_checksum("7", check, BK1D_CHECKSUM_VERIFY), std::out_of_range);
    EXPECT_THROW(do_checksum("7", check, BK1D_CHECKSUM_VERIFY_STRIP), std::out_of_range);
}

} // namespace
