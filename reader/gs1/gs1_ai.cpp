// The table of GS1 Application Identifiers that the host tool knows.
#include "gs1_ai.h"

#include <cstring>

namespace gs1 {

namespace {

// N and X as the GS1 tables write the data formats (N14: 14 digits, X..20: up to 20 characters).
constexpr charset N = charset::numeric;
constexpr charset X = charset::alphanumeric;

// Source: GS1 General Specifications, section 3 (Application Identifier definitions).  A row
// whose prefix is shorter than its AI stands for the AIs with any last digit (310n: the
// decimal point's position).
constexpr ai_info table[] = {
    // prefix, AI digits, min, max, characters, check digit, date, title
    {"00", 2, 18, 18, N, true, false, "SSCC"},
    {"01", 2, 14, 14, N, true, false, "GTIN"},
    {"02", 2, 14, 14, N, true, false, "CONTENT"},
    {"10", 2, 1, 20, X, false, false, "BATCH/LOT"},
    {"11", 2, 6, 6, N, false, true, "PROD DATE"},
    {"12", 2, 6, 6, N, false, true, "DUE DATE"},
    {"13", 2, 6, 6, N, false, true, "PACK DATE"},
    {"15", 2, 6, 6, N, false, true, "BEST BEFORE or BEST BY"},
    {"16", 2, 6, 6, N, false, true, "SELL BY"},
    {"17", 2, 6, 6, N, false, true, "USE BY OR EXPIRY"},
    {"20", 2, 2, 2, N, false, false, "VARIANT"},
    {"21", 2, 1, 20, X, false, false, "SERIAL"},
    {"22", 2, 1, 20, X, false, false, "CPV"},
    {"235", 3, 1, 28, X, false, false, "TPX"},
    {"240", 3, 1, 30, X, false, false, "ADDITIONAL ID"},
    {"241", 3, 1, 30, X, false, false, "CUST. PART No."},
    {"242", 3, 1, 6, N, false, false, "MTO VARIANT"},
    {"243", 3, 1, 20, X, false, false, "PCN"},
    {"250", 3, 1, 30, X, false, false, "SECONDARY SERIAL"},
    {"251", 3, 1, 30, X, false, false, "REF. TO SOURCE"},
    {"253", 3, 13, 30, X, false, false, "GDTI"},
    {"254", 3, 1, 20, X, false, false, "GLN EXTENSION COMPONENT"},
    {"255", 3, 13, 25, N, false, false, "GCN"},
    {"30", 2, 1, 8, N, false, false, "VAR. COUNT"},
    {"310", 4, 6, 6, N, false, false, "NET WEIGHT (kg)"},
    {"311", 4, 6, 6, N, false, false, "LENGTH (m)"},
    {"312", 4, 6, 6, N, false, false, "WIDTH (m)"},
    {"313", 4, 6, 6, N, false, false, "HEIGHT (m)"},
    {"314", 4, 6, 6, N, false, false, "AREA (m2)"},
    {"315", 4, 6, 6, N, false, false, "NET VOLUME (l)"},
    {"316", 4, 6, 6, N, false, false, "NET VOLUME (m3)"},
    {"320", 4, 6, 6, N, false, false, "NET WEIGHT (lb)"},
    {"330", 4, 6, 6, N, false, false, "GROSS WEIGHT (kg)"},
    {"331", 4, 6, 6, N, false, false, "LENGTH (m), log"},
    {"332", 4, 6, 6, N, false, false, "WIDTH (m), log"},
    {"333", 4, 6, 6, N, false, false, "HEIGHT (m), log"},
    {"334", 4, 6, 6, N, false, false, "AREA (m2), log"},
    {"335", 4, 6, 6, N, false, false, "VOLUME (l), log"},
    {"336", 4, 6, 6, N, false, false, "VOLUME (m3), log"},
    {"340", 4, 6, 6, N, false, false, "GROSS WEIGHT (lb)"},
    {"37", 2, 1, 8, N, false, false, "COUNT"},
    {"390", 4, 1, 15, N, false, false, "AMOUNT"},
    {"391", 4, 4, 18, N, false, false, "AMOUNT"},
    {"392", 4, 1, 15, N, false, false, "PRICE"},
    {"393", 4, 4, 18, N, false, false, "PRICE"},
    {"394", 4, 4, 4, N, false, false, "PRCNT OFF"},
    {"395", 4, 6, 6, N, false, false, "PRICE/UoM"},
    {"400", 3, 1, 30, X, false, false, "ORDER NUMBER"},
    {"401", 3, 1, 30, X, false, false, "GINC"},
    {"402", 3, 17, 17, N, true, false, "GSIN"},
    {"403", 3, 1, 30, X, false, false, "ROUTE"},
    {"410", 3, 13, 13, N, true, false, "SHIP TO LOC"},
    {"411", 3, 13, 13, N, true, false, "BILL TO"},
    {"412", 3, 13, 13, N, true, false, "PURCHASE FROM"},
    {"413", 3, 13, 13, N, true, false, "SHIP FOR LOC"},
    {"414", 3, 13, 13, N, true, false, "LOC No."},
    {"415", 3, 13, 13, N, true, false, "PAY TO"},
    {"416", 3, 13, 13, N, true, false, "PROD/SERV LOC"},
    {"417", 3, 13, 13, N, true, false, "PARTY"},
    {"420", 3, 1, 20, X, false, false, "SHIP TO POST"},
    {"421", 3, 4, 12, X, false, false, "SHIP TO POST"},
    {"422", 3, 3, 3, N, false, false, "ORIGIN"},
    {"423", 3, 3, 15, N, false, false, "COUNTRY - INITIAL PROCESS."},
    {"424", 3, 3, 3, N, false, false, "COUNTRY - PROCESS."},
    {"425", 3, 3, 15, N, false, false, "COUNTRY - DISASSEMBLY"},
    {"426", 3, 3, 3, N, false, false, "COUNTRY - FULL PROCESS"},
    {"7001", 4, 13, 13, N, false, false, "NSN"},
    {"7002", 4, 1, 30, X, false, false, "MEAT CUT"},
    {"7003", 4, 10, 10, N, false, false, "EXPIRY TIME"},
    {"7006", 4, 6, 6, N, false, true, "FIRST FREEZE DATE"},
    {"8001", 4, 14, 14, N, false, false, "DIMENSIONS"},
    {"8002", 4, 1, 20, X, false, false, "CMT No."},
    {"8003", 4, 14, 30, X, false, false, "GRAI"},
    {"8004", 4, 1, 30, X, false, false, "GIAI"},
    {"8005", 4, 6, 6, N, false, false, "PRICE PER UNIT"},
    {"8006", 4, 18, 18, N, false, false, "ITIP"},
    {"8007", 4, 1, 34, X, false, false, "IBAN"},
    {"8008", 4, 8, 12, N, false, false, "PROD TIME"},
    {"8017", 4, 18, 18, N, true, false, "GSRN - PROVIDER"},
    {"8018", 4, 18, 18, N, true, false, "GSRN - RECIPIENT"},
    {"8020", 4, 1, 25, X, false, false, "REF No."},
    {"8200", 4, 1, 70, X, false, false, "PRODUCT URL"},
    {"90", 2, 1, 30, X, false, false, "INTERNAL"},
    {"91", 2, 1, 90, X, false, false, "INTERNAL"},
    {"92", 2, 1, 90, X, false, false, "INTERNAL"},
    {"93", 2, 1, 90, X, false, false, "INTERNAL"},
    {"94", 2, 1, 90, X, false, false, "INTERNAL"},
    {"95", 2, 1, 90, X, false, false, "INTERNAL"},
    {"96", 2, 1, 90, X, false, false, "INTERNAL"},
    {"97", 2, 1, 90, X, false, false, "INTERNAL"},
    {"98", 2, 1, 90, X, false, false, "INTERNAL"},
    {"99", 2, 1, 90, X, false, false, "INTERNAL"},
};

// True when `text` has at least `count` characters and the first `count` are all '0' to '9'. What
// follows them is not looked at, so the start of a longer element string can be tested in place.
bool all_digits(const std::string& text, std::size_t count) {
    // Comes before the loop, which indexes up to count - 1 without a check of its own.
    if (text.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

} // namespace

// Finds the row for the AI that `digits` begins with; data may follow the AI. The result points
// into the constant table, so it stays valid for the whole run and is not to be freed. Null when
// no row fits, also for an empty text.
const ai_info* find_ai_at_start(const std::string& digits) {
    // No prefix in the table is the beginning of another one, so at most one row can match and the
    // order of rows does not matter. A new row has to keep this, or the earlier of two matches
    // would hide the later.
    for (const ai_info& info : table) {
        std::size_t prefix = std::strlen(info.prefix);
        // A text shorter than the prefix compares as different, so it needs no length check here.
        if (digits.compare(0, prefix, info.prefix) != 0) continue;
        // The prefix may cover only part of the AI, so the remaining digits are checked here.
        // "3102001500" matches "310" and has four leading digits, which gives that row; "310"
        // alone or "310A" gives null. Giving up at once loses nothing, since no other row can
        // match.
        return all_digits(digits, static_cast<std::size_t>(info.ai_length)) ? &info : nullptr;
    }
    return nullptr;
}

// The row for a text that is exactly one AI, with nothing after it.
const ai_info* lookup_ai(const std::string& ai) {
    const ai_info* info = find_ai_at_start(ai);
    // "3102" is accepted by the row "310", whose AI length is 4; "0109" finds the row "01" but is
    // refused, being 4 characters instead of 2.
    return info && ai.size() == static_cast<std::size_t>(info->ai_length) ? info : nullptr;
}

// The 10 digits, 52 letters and 20 signs listed below make the 82 characters. Space, control
// characters and bytes above 127 are refused.
bool is_cset82(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    // strchr also finds the terminating zero of its string, so without the first test a zero byte
    // would be accepted.
    return c != 0 && std::strchr("!\"%&'()*+,-./:;<=>?_", c) != nullptr;
}

// The check digit to append to `digits`, which must hold digits only and not yet include the check
// digit. An empty text gives 0.
int mod10_check_digit(const std::string& digits) {
    int sum = 0;
    // Weights 3 and 1 alternate from the rightmost digit, so leading zeros do not change the
    // result.
    int weight = 3;
    // The test comes before the decrement, so the unsigned index reaches 0 in the last pass
    // without wrapping inside the body.
    for (std::size_t i = digits.size(); i-- > 0;) {
        sum += (digits[i] - '0') * weight;
        // Turns 3 into 1 and 1 into 3.
        weight = 4 - weight;
    }
    // "12345" sums to 15 + 4 + 9 + 2 + 3 = 33, which gives 7. The outer remainder turns the 10 of
    // a sum ending in 0 into 0.
    return (10 - sum % 10) % 10;
}

} // namespace gs1
