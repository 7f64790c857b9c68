// Code-set translation: symbol values to text through code sets A, B and C, and the check
// character the symbol should carry.
#include "translation.h"
#include "bk1d_ean128.h"
#include "code128.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What one value does, read in one code set: the characters it appends (none, one or two) and
// the code set that follows, or SHIFTED after a SHIFT (the next value is read in the other of
// A and B).
constexpr std::uint8_t SHIFTED = 3;

struct Step {
    char text[2];
    std::uint8_t length;
    std::uint8_t next;
};

// Records the characters of one value, as codeA, codeB and codeC render them.
struct StepSink {
    Step& step;

    void character(code_set set, int value) {
        const std::string rendering = set == code_set::A   ? std::string(1, codeA[value])
                                      : set == code_set::B ? std::string(1, codeB[value])
                                                           : codeC[value];
        for (char c : rendering)
            if (step.length < 2) step.text[step.length++] = c;
    }
    void fnc1() {}
};

// Every value in every code set, both ways it can be read: `plain` is the value's own
// rendering (the check character's, a shifted value's), `data` is what reading it as a data
// character does, found by reading that one value through the code sets.  Made when the
// library is loaded, after codeC above it, so that translating takes one look-up per value
// instead of a walk through the code set's rules.
struct Steps {
    Step plain[3][code128::FNC1 + 1];
    Step data[3][code128::FNC1 + 1];

    Steps() {
        for (code_set set : {code_set::A, code_set::B, code_set::C}) {
            const int s = static_cast<int>(set);
            for (int v = 0; v <= code128::FNC1; ++v) {
                Step& plain_step = plain[s][v];
                plain_step = Step{{'\0', '\0'}, 0, static_cast<std::uint8_t>(s)};
                StepSink plain_sink{plain_step};
                plain_sink.character(set, v);

                Step& data_step = data[s][v];
                data_step = Step{{'\0', '\0'}, 0, 0};
                StepSink data_sink{data_step};
                const unsigned char value = static_cast<unsigned char>(v);
                const code128::walk_end end =
                    code128::read_values(&value, &value + 1, set, data_sink);
                data_step.next = end.shift ? SHIFTED : static_cast<std::uint8_t>(end.set);
            }
        }
    }
};

const Steps steps;

// Appends the step's characters at `out`, which has room for two more: both are moved at once
// and `out` advances by as many as the step has.
inline char* put(char* out, const Step& step) {
    std::memcpy(out, step.text, 2);
    return out + step.length;
}

struct Rendered {
    char* end;         // behind the text
    code_set set;      // the code set in force after the last data value
    unsigned expected; // the check value
};

// Translates the data values and the received check character to `out` (room for two
// characters per value) as code128::read_values reads them, and sums the check value on the
// way: the start value, the FNC1 at position 1, then every data value before the check
// character.  The check character is read in the code set in force, or in the other of A and
// B when a SHIFT stands before it.
Rendered render(const unsigned char* values, std::size_t count, char* out) {
    code_set set = code128::start_set(values[0]);
    code128::check_sum sum(code128::start_value(set));
    sum.add(code128::FNC1);
    const std::size_t last = count - 1;
    const Step* row = steps.data[static_cast<int>(set)];
    bool shift_before_check = false;
    for (std::size_t i = 1; i < last; ++i) {
        sum.add(values[i]);
        const Step& step = row[values[i]];
        out = put(out, step);
        if (step.next == static_cast<std::uint8_t>(set)) continue;
        if (step.next != SHIFTED) {
            set = static_cast<code_set>(step.next);
            row = steps.data[step.next];
            continue;
        }
        if (++i == last) { // the check character is the shifted one
            shift_before_check = true;
            break;
        }
        sum.add(values[i]);
        out = put(out, steps.plain[static_cast<int>(code128::shifted(set))][values[i]]);
    }
    const code_set check_set = shift_before_check ? code128::shifted(set) : set;
    out = put(out, steps.plain[static_cast<int>(check_set)][values[last]]);
    return {out, set, sum.value()};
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
    // it is written there and assigned once.  Longer value strings are rendered in a string.
    constexpr std::size_t ROOM = 256;
    char local[2 * ROOM];
    std::string long_text;
    char* out = local;
    if (count > ROOM) {
        long_text.resize(2 * count);
        out = &long_text[0];
    }
    const Rendered r = render(values, count, out);
    // Text first, then check text, as a pair is assigned.
    text.assign(out, r.end);
    const Step& check = steps.plain[static_cast<int>(r.set)][r.expected];
    ean128::assign_short(check_text, check.text, check.length);
    return values[count - 1] == r.expected;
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
