// GS1 Application Identifiers: which AIs exist, how long their data are, what they may hold.
#ifndef GS1_AI_H
#define GS1_AI_H

#include <string>

namespace gs1 {

enum class charset {
    numeric,     // digits only
    alphanumeric // the GS1 character set 82 (printable ASCII without space, # $ @ [ \ ] ^ ` { | }
                 // ~)
};

struct ai_info {
    const char* prefix; // the AI's digits; for a four-digit AI with a decimal-point digit
                        // (310n and the like) the first three
    int ai_length;      // digits of the AI itself (2, 3 or 4)
    int min_length;     // data length: fixed when min_length == max_length
    int max_length;
    charset chars;
    bool check_digit;  // the data end with a GS1 mod-10 check digit (GTIN, SSCC, GLN)
    bool date;         // the data are a date YYMMDD (day 00: end of the month)
    const char* title; // the AI's data title, as printed on labels
};

// The entry whose AI begins `digits` (the AI's digits at the start of the text), or null.
const ai_info* find_ai_at_start(const std::string& digits);

// The entry of exactly this AI ("01", "3103", ...), or null.
const ai_info* lookup_ai(const std::string& ai);

inline bool is_fixed_length(const ai_info& info) {
    return info.min_length == info.max_length;
}

// True when `c` belongs to the GS1 character set 82.
bool is_cset82(unsigned char c);

// The GS1 mod-10 check digit of the digits (weights 3, 1, 3, ... from the right).
int mod10_check_digit(const std::string& digits);

} // namespace gs1

#endif
