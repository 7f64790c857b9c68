// Code-set translation: symbol values to text through code sets A, B and C, and the check
// character the symbol should carry.
#include "translation.h"
#include "bk1d_ean128.h"
#include "code128.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Code set A: values 0..63 are the characters space to underscore, 64..95 the control
// characters NUL to US; the function values 96..102 give NUL.  Source: ISO/IEC 15417, Table 1.
extern "C" constexpr char codeA[103] = {
    ' ',    '!',    '"',    '#',    '$',    '%',    '&',    '\'',   // 0
    '(',    ')',    '*',    '+',    ',',    '-',    '.',    '/',    // 8
    '0',    '1',    '2',    '3',    '4',    '5',    '6',    '7',    // 16
    '8',    '9',    ':',    ';',    '<',    '=',    '>',    '?',    // 24
    '@',    'A',    'B',    'C',    'D',    'E',    'F',    'G',    // 32
    'H',    'I',    'J',    'K',    'L',    'M',    'N',    'O',    // 40
    'P',    'Q',    'R',    'S',    'T',    'U',    'V',    'W',    // 48
    'X',    'Y',    'Z',    '[',    '\\',   ']',    '^',    '_',    // 56
    '\0',   '\x01', '\x02', '\x03', '\x04', '\x05', '\x06', '\x07', // 64
    '\x08', '\x09', '\x0a', '\x0b', '\x0c', '\x0d', '\x0e', '\x0f', // 72
    '\x10', '\x11', '\x12', '\x13', '\x14', '\x15', '\x16', '\x17', // 80
    '\x18', '\x19', '\x1a', '\x1b', '\x1c', '\x1d', '\x1e', '\x1f', // 88
    '\0',   '\0',   '\0',   '\0',   '\0',   '\0',   '\0',           // 96
};

// Code set B: values 0..95 are the characters space to DEL; 96..102 give NUL.
extern "C" constexpr char codeB[103] = {
    ' ',  '!',  '"',  '#',  '$',  '%',  '&',  '\'',   // 0
    '(',  ')',  '*',  '+',  ',',  '-',  '.',  '/',    // 8
    '0',  '1',  '2',  '3',  '4',  '5',  '6',  '7',    // 16
    '8',  '9',  ':',  ';',  '<',  '=',  '>',  '?',    // 24
    '@',  'A',  'B',  'C',  'D',  'E',  'F',  'G',    // 32
    'H',  'I',  'J',  'K',  'L',  'M',  'N',  'O',    // 40
    'P',  'Q',  'R',  'S',  'T',  'U',  'V',  'W',    // 48
    'X',  'Y',  'Z',  '[',  '\\', ']',  '^',  '_',    // 56
    '`',  'a',  'b',  'c',  'd',  'e',  'f',  'g',    // 64
    'h',  'i',  'j',  'k',  'l',  'm',  'n',  'o',    // 72
    'p',  'q',  'r',  's',  't',  'u',  'v',  'w',    // 80
    'x',  'y',  'z',  '{',  '|',  '}',  '~',  '\x7f', // 88
    '\0', '\0', '\0', '\0', '\0', '\0', '\0',         // 96
};

// Code set C: values 0..99 are their two digits; CODE B, CODE A and FNC1 give nothing.
std::string codeC[103] = {
    "00", "01", "02", "03", "04", "05", "06", "07", "08", "09", // 0
    "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", // 10
    "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", // 20
    "30", "31", "32", "33", "34", "35", "36", "37", "38", "39", // 30
    "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", // 40
    "50", "51", "52", "53", "54", "55", "56", "57", "58", "59", // 50
    "60", "61", "62", "63", "64", "65", "66", "67", "68", "69", // 60
    "70", "71", "72", "73", "74", "75", "76", "77", "78", "79", // 70
    "80", "81", "82", "83", "84", "85", "86", "87", "88", "89", // 80
    "90", "91", "92", "93", "94", "95", "96", "97", "98", "99", // 90
    "",   "",   "",                                             // 100
};

namespace {

using code128::code_set;

// The exported code sets A and B are the Code 128 code sets.
constexpr bool tables_are_the_code_sets() {
    for (int v = 0; v <= code128::FNC1; ++v)
        if (codeA[v] != code128::character(code_set::A, v) ||
            codeB[v] != code128::character(code_set::B, v))
            return false;
    return true;
}
static_assert(tables_are_the_code_sets(), "codeA and codeB are the code sets A and B");

// Where the translated text goes: a fixed buffer of the call, or a string.
struct BufferSink {
    char* out;
    bool overflow = false; // a code set C entry longer than two characters was met

    inline __attribute__((always_inline)) void character(code_set set, unsigned value) {
        switch (set) {
        case code_set::A: *out++ = codeA[value]; break;
        case code_set::B: *out++ = codeB[value]; break;
        case code_set::C: {
            const std::string& digits = codeC[value];
            const std::size_t n = digits.size();
            if (n == 2) {
                out[0] = digits[0];
                out[1] = digits[1];
                out += 2;
            } else if (n == 1) {
                *out++ = digits[0];
            } else if (n > 2) {
                overflow = true;
            }
            break;
        }
        }
    }
    void fnc1() {} // FNC1 inside the data leaves no character
};

struct StringSink {
    std::string& out;

    void character(code_set set, unsigned value) {
        switch (set) {
        case code_set::A: out.push_back(codeA[value]); break;
        case code_set::B: out.push_back(codeB[value]); break;
        case code_set::C: out.append(codeC[value]); break;
        }
    }
    void fnc1() {}
};

// Translates the data values and the received check character into `sink`; returns the code
// set in force at the end.  The check character is read in that set whatever its value, or in
// the other of A and B when a SHIFT stands before it.
template <class Sink>
code_set render(const unsigned char* values, std::size_t count, Sink& sink) {
    const code128::walk_end end =
        code128::read_values(values + 1, values + count - 1, code128::start_set(values[0]), sink);
    sink.character(end.shift ? code128::shifted(end.set) : end.set, values[count - 1]);
    return end.set;
}

// The symbol check value: start value, the FNC1 at position 1, and every data value before
// the check character weighted by its position in the symbol.
unsigned expected_check(const unsigned char* values, std::size_t count) {
    code128::check_sum sum(code128::start_value(code128::start_set(values[0])));
    sum.add(code128::FNC1);
    for (std::size_t i = 1; i + 1 < count; ++i) sum.add(values[i]);
    return sum.value();
}

} // namespace

namespace ean128 {

bool translate(const unsigned char* values, std::size_t count, std::string& text,
               std::string& check_text) {
    if (count < 2) { // no data, no check character
        text.clear();
        check_text.clear();
        return false;
    }
    // The text of any scan line fits a buffer of the call (two characters per value at most):
    // it is written there and assigned once.  Longer value strings are built in a string.
    constexpr std::size_t ROOM = 256;
    char local[2 * ROOM];
    BufferSink buffered{local};
    code_set set = code_set::C;
    std::string built;
    if (count <= ROOM) set = render(values, count, buffered);
    if (count > ROOM || buffered.overflow) {
        StringSink sink{built};
        set = render(values, count, sink);
    }
    const unsigned expected = expected_check(values, count);
    // Text first, then check text, as a pair is assigned.
    if (count <= ROOM && !buffered.overflow)
        text.assign(local, buffered.out);
    else
        text.swap(built);
    switch (set) {
    case code_set::A: check_text.assign(1, codeA[expected]); break;
    case code_set::B: check_text.assign(1, codeB[expected]); break;
    case code_set::C: check_text.assign(codeC[expected]); break;
    }
    return values[count - 1] == expected;
}

static bool decoded_check = false;

void translate_into_decoded(const unsigned char* values, std::size_t count) {
    decoded_check = translate(values, count, decoded.first, decoded.second);
}

bool decoded_check_holds() {
    return decoded_check;
}

} // namespace ean128

std::pair<std::string, std::string> decode(const std::string& values) {
    // Values above 102 never come from the recogniser; they are read as FNC1.
    std::vector<unsigned char> clamped(values.begin(), values.end());
    for (std::size_t i = 1; i < clamped.size(); ++i)
        if (clamped[i] > code128::FNC1) clamped[i] = code128::FNC1;
    std::pair<std::string, std::string> result;
    ean128::translate(clamped.data(), clamped.size(), result.first, result.second);
    return result;
}
