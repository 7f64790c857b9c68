// Code 128 (ISO/IEC 15417): the symbol character patterns, the code sets and the check value,
// shared by the decoder, the host's encoder and the tests.
#ifndef CODE128_H
#define CODE128_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace code128 {

// Symbol values with a fixed role in every code set.
constexpr int FNC3 = 96;    // in A and B; nothing to read
constexpr int FNC2 = 97;    // in A and B; nothing to read
constexpr int SHIFT = 98;   // in A and B: the next character is taken from the other of A/B
constexpr int CODE_C = 99;  // in A and B: switch to C
constexpr int CODE_B = 100; // in A and C: switch to B; in B: FNC4
constexpr int CODE_A = 101; // in B and C: switch to A; in A: FNC4
constexpr int FNC1 = 102;
constexpr int START_A = 103;
constexpr int START_B = 104;
constexpr int START_C = 105;
constexpr int STOP = 106;

constexpr int VALUE_COUNT = 107; // 0..105 and the stop
constexpr int CHAR_MODULES = 11; // modules of a symbol character
constexpr int STOP_MODULES = 13; // modules of the stop (with its final bar)
constexpr int CHAR_ELEMENTS = 6; // bar, space, bar, space, bar, space
constexpr int STOP_ELEMENTS = 7; // ... and the final bar
constexpr int MAX_ELEMENT = 4;   // no element is wider than four modules
constexpr int CHECK_MODULUS = 103;

// Edge positions of a scan line of k symbol characters: FRAME_EDGES + CHAR_ELEMENTS * k (the
// start character's six elements, the stop's seven and the closing edge).
constexpr int FRAME_EDGES = CHAR_ELEMENTS + STOP_ELEMENTS + 1;

// Bars of a symbol character and of the stop.
constexpr int CHAR_BARS = 3;
constexpr int STOP_BARS = 4;
// The fewest symbol characters a symbol has: the start and the check character.
constexpr int MIN_SYMBOL_CHARS = 2;

// Bars of a symbol of `chars` symbol characters (start, data, check) and the stop.
constexpr int symbol_bars(int chars) {
    return CHAR_BARS * chars + STOP_BARS;
}

// Modules of a symbol of `chars` symbol characters and the stop, quiet zones not counted.
constexpr int symbol_modules(int chars) {
    return CHAR_MODULES * chars + STOP_MODULES;
}

// The symbol characters (start .. check) of a symbol of `bars` bars, the stop's included; -1
// when no symbol has that many.
constexpr int symbol_chars_of_bars(int bars) {
    return bars >= symbol_bars(MIN_SYMBOL_CHARS) && (bars - STOP_BARS) % CHAR_BARS == 0
               ? (bars - STOP_BARS) / CHAR_BARS
               : -1;
}

// Element widths in modules, bar first.  Rows 0..105 have six elements and a 0 in the seventh
// place; the stop (106) has seven.  Source: ISO/IEC 15417, Table 1 (Code 128 character set).
inline constexpr unsigned char patterns[VALUE_COUNT][STOP_ELEMENTS] = {
    {2, 1, 2, 2, 2, 2, 0}, // 0
    {2, 2, 2, 1, 2, 2, 0}, {2, 2, 2, 2, 2, 1, 0}, {1, 2, 1, 2, 2, 3, 0},
    {1, 2, 1, 3, 2, 2, 0}, {1, 3, 1, 2, 2, 2, 0}, // 5
    {1, 2, 2, 2, 1, 3, 0}, {1, 2, 2, 3, 1, 2, 0}, {1, 3, 2, 2, 1, 2, 0},
    {2, 2, 1, 2, 1, 3, 0}, {2, 2, 1, 3, 1, 2, 0}, // 10
    {2, 3, 1, 2, 1, 2, 0}, {1, 1, 2, 2, 3, 2, 0}, {1, 2, 2, 1, 3, 2, 0},
    {1, 2, 2, 2, 3, 1, 0}, {1, 1, 3, 2, 2, 2, 0}, // 15
    {1, 2, 3, 1, 2, 2, 0}, {1, 2, 3, 2, 2, 1, 0}, {2, 2, 3, 2, 1, 1, 0},
    {2, 2, 1, 1, 3, 2, 0}, {2, 2, 1, 2, 3, 1, 0}, // 20
    {2, 1, 3, 2, 1, 2, 0}, {2, 2, 3, 1, 1, 2, 0}, {3, 1, 2, 1, 3, 1, 0},
    {3, 1, 1, 2, 2, 2, 0}, {3, 2, 1, 1, 2, 2, 0}, // 25
    {3, 2, 1, 2, 2, 1, 0}, {3, 1, 2, 2, 1, 2, 0}, {3, 2, 2, 1, 1, 2, 0},
    {3, 2, 2, 2, 1, 1, 0}, {2, 1, 2, 1, 2, 3, 0}, // 30
    {2, 1, 2, 3, 2, 1, 0}, {2, 3, 2, 1, 2, 1, 0}, {1, 1, 1, 3, 2, 3, 0},
    {1, 3, 1, 1, 2, 3, 0}, {1, 3, 1, 3, 2, 1, 0}, // 35
    {1, 1, 2, 3, 1, 3, 0}, {1, 3, 2, 1, 1, 3, 0}, {1, 3, 2, 3, 1, 1, 0},
    {2, 1, 1, 3, 1, 3, 0}, {2, 3, 1, 1, 1, 3, 0}, // 40
    {2, 3, 1, 3, 1, 1, 0}, {1, 1, 2, 1, 3, 3, 0}, {1, 1, 2, 3, 3, 1, 0},
    {1, 3, 2, 1, 3, 1, 0}, {1, 1, 3, 1, 2, 3, 0}, // 45
    {1, 1, 3, 3, 2, 1, 0}, {1, 3, 3, 1, 2, 1, 0}, {3, 1, 3, 1, 2, 1, 0},
    {2, 1, 1, 3, 3, 1, 0}, {2, 3, 1, 1, 3, 1, 0}, // 50
    {2, 1, 3, 1, 1, 3, 0}, {2, 1, 3, 3, 1, 1, 0}, {2, 1, 3, 1, 3, 1, 0},
    {3, 1, 1, 1, 2, 3, 0}, {3, 1, 1, 3, 2, 1, 0}, // 55
    {3, 3, 1, 1, 2, 1, 0}, {3, 1, 2, 1, 1, 3, 0}, {3, 1, 2, 3, 1, 1, 0},
    {3, 3, 2, 1, 1, 1, 0}, {3, 1, 4, 1, 1, 1, 0}, // 60
    {2, 2, 1, 4, 1, 1, 0}, {4, 3, 1, 1, 1, 1, 0}, {1, 1, 1, 2, 2, 4, 0},
    {1, 1, 1, 4, 2, 2, 0}, {1, 2, 1, 1, 2, 4, 0}, // 65
    {1, 2, 1, 4, 2, 1, 0}, {1, 4, 1, 1, 2, 2, 0}, {1, 4, 1, 2, 2, 1, 0},
    {1, 1, 2, 2, 1, 4, 0}, {1, 1, 2, 4, 1, 2, 0}, // 70
    {1, 2, 2, 1, 1, 4, 0}, {1, 2, 2, 4, 1, 1, 0}, {1, 4, 2, 1, 1, 2, 0},
    {1, 4, 2, 2, 1, 1, 0}, {2, 4, 1, 2, 1, 1, 0}, // 75
    {2, 2, 1, 1, 1, 4, 0}, {4, 1, 3, 1, 1, 1, 0}, {2, 4, 1, 1, 1, 2, 0},
    {1, 3, 4, 1, 1, 1, 0}, {1, 1, 1, 2, 4, 2, 0}, // 80
    {1, 2, 1, 1, 4, 2, 0}, {1, 2, 1, 2, 4, 1, 0}, {1, 1, 4, 2, 1, 2, 0},
    {1, 2, 4, 1, 1, 2, 0}, {1, 2, 4, 2, 1, 1, 0}, // 85
    {4, 1, 1, 2, 1, 2, 0}, {4, 2, 1, 1, 1, 2, 0}, {4, 2, 1, 2, 1, 1, 0},
    {2, 1, 2, 1, 4, 1, 0}, {2, 1, 4, 1, 2, 1, 0}, // 90
    {4, 1, 2, 1, 2, 1, 0}, {1, 1, 1, 1, 4, 3, 0}, {1, 1, 1, 3, 4, 1, 0},
    {1, 3, 1, 1, 4, 1, 0}, {1, 1, 4, 1, 1, 3, 0}, // 95
    {1, 1, 4, 3, 1, 1, 0}, {4, 1, 1, 1, 1, 3, 0}, {4, 1, 1, 3, 1, 1, 0},
    {1, 1, 3, 1, 4, 1, 0}, {1, 1, 4, 1, 3, 1, 0}, // 100
    {3, 1, 1, 1, 4, 1, 0}, {4, 1, 1, 1, 3, 1, 0}, {2, 1, 1, 4, 1, 2, 0},
    {2, 1, 1, 2, 1, 4, 0}, {2, 1, 1, 2, 3, 2, 0}, // 105
    {2, 3, 3, 1, 1, 1, 2},
};

// Number of elements of the pattern of `value` (6, or 7 for the stop).
constexpr int element_count(int value) {
    return value == STOP ? STOP_ELEMENTS : CHAR_ELEMENTS;
}

// Modules covered by the pattern of `value`.
constexpr int pattern_modules(int value) {
    int sum = 0;
    for (int i = 0; i < STOP_ELEMENTS; ++i) sum += patterns[value][i];
    return sum;
}

// True when every row covers 11 modules (the stop 13) with elements of 1 to 4 modules and
// an even number of bar modules.
constexpr bool table_is_well_formed() {
    for (int v = 0; v < VALUE_COUNT; ++v) {
        if (pattern_modules(v) != (v == STOP ? STOP_MODULES : CHAR_MODULES)) return false;
        int bars = 0;
        for (int i = 0; i < element_count(v); ++i) {
            if (patterns[v][i] < 1 || patterns[v][i] > MAX_ELEMENT) return false;
            if (i % 2 == 0) bars += patterns[v][i];
        }
        if (v != STOP && bars % 2 != 0) return false;
        if (v != STOP && patterns[v][STOP_ELEMENTS - 1] != 0) return false;
    }
    return true;
}
static_assert(table_is_well_formed(),
              "every Code 128 pattern covers 11 modules (the stop 13) with elements of 1 to 4");

// True when no two values share a pattern, so a pattern names exactly one value.
constexpr bool table_is_unambiguous() {
    for (int a = 0; a < VALUE_COUNT; ++a)
        for (int b = a + 1; b < VALUE_COUNT; ++b) {
            bool same = true;
            for (int i = 0; i < STOP_ELEMENTS; ++i) same = same && patterns[a][i] == patterns[b][i];
            if (same) return false;
        }
    return true;
}
static_assert(table_is_unambiguous(), "every Code 128 pattern is distinct");

// The value whose six-element pattern the widths spell (widths of 0 read as 1), -1 for none;
// the stop's first six elements give STOP.
template <class Width>
constexpr int pattern_value(const Width* widths) {
    for (int v = 0; v < VALUE_COUNT; ++v) {
        bool same = true;
        for (int e = 0; e < CHAR_ELEMENTS && same; ++e) {
            const int w = static_cast<unsigned char>(widths[e]);
            same = (w == 0 ? 1 : w) == patterns[v][e];
        }
        if (same) return v;
    }
    return -1;
}

// Element widths in modules of the values (start .. check), bar first, the stop appended.
template <class Width>
std::vector<Width> symbol_widths(const std::vector<int>& values) {
    std::vector<Width> widths;
    widths.reserve(CHAR_ELEMENTS * values.size() + STOP_ELEMENTS);
    for (int v : values)
        for (int e = 0; e < CHAR_ELEMENTS; ++e)
            widths.push_back(static_cast<Width>(patterns[v][e]));
    for (int e = 0; e < STOP_ELEMENTS; ++e) widths.push_back(static_cast<Width>(patterns[STOP][e]));
    return widths;
}

// ---- Check value ----------------------------------------------------------------------------

// The symbol check value, summed as the characters come: the start value, then each symbol
// character times its position (1 for the one after the start), modulo 103.
class check_sum {
public:
    constexpr explicit check_sum(unsigned start_value) : sum_(start_value) {}
    // The next symbol character.  Positions are kept modulo 103, so any length is summed exactly.
    constexpr void add(unsigned value) {
        weight_ = weight_ == CHECK_MODULUS - 1 ? 0 : weight_ + 1;
        sum_ += static_cast<std::uint64_t>(weight_) * value;
    }
    constexpr unsigned value() const { return static_cast<unsigned>(sum_ % CHECK_MODULUS); }

private:
    std::uint64_t sum_;
    unsigned weight_ = 0;
};

// The check value of `count` values, the start value first.
template <class Value>
constexpr unsigned check_value(const Value* values, std::size_t count) {
    check_sum sum(count ? static_cast<unsigned>(values[0]) : 0);
    for (std::size_t i = 1; i < count; ++i) sum.add(static_cast<unsigned>(values[i]));
    return sum.value();
}

// ---- Code sets ------------------------------------------------------------------------------

enum class code_set { A, B, C };

// The code set that a start value opens: START_A gives A, START_B B, any other C.
constexpr code_set start_set(int start_value) {
    return start_value == START_A   ? code_set::A
           : start_value == START_B ? code_set::B
                                    : code_set::C;
}
constexpr int start_value(code_set set) {
    return set == code_set::A ? START_A : set == code_set::B ? START_B : START_C;
}
// The value that switches to `set`.
constexpr int switch_value(code_set set) {
    return set == code_set::A ? CODE_A : set == code_set::B ? CODE_B : CODE_C;
}
// The other of A and B, whose character a SHIFT reads.
constexpr code_set shifted(code_set set) {
    return set == code_set::A ? code_set::B : code_set::A;
}

// The character of `value` (0..102) in code set A or B: A gives space to underscore for 0..63
// and NUL to US for 64..95, B space to DEL for 0..95; the function values 96..102 give NUL.
constexpr char character(code_set set, int value) {
    if (value >= FNC3) return '\0';
    if (set == code_set::A && value >= 64) return static_cast<char>(value - 64);
    return static_cast<char>(' ' + value);
}

// The value of character `c` in code set A or B, -1 when the set has none for it.
constexpr int character_value(code_set set, unsigned char c) {
    if (set == code_set::A) return c < ' ' ? c + 64 : c < '`' ? c - ' ' : -1;
    return c >= ' ' && c < 128 ? c - ' ' : -1;
}

// Appends what `value` renders as in `set`: one character in A and B, two digits for 0..99 in
// C, nothing for 100..102 in C.
inline void append_rendering(std::string& out, code_set set, int value) {
    if (set != code_set::C) {
        out += character(set, value);
    } else if (value < 100) {
        out += static_cast<char>('0' + value / 10);
        out += static_cast<char>('0' + value % 10);
    }
}

// Where reading values through the code sets ended.
struct walk_end {
    code_set set; // the code set in force
    bool shift;   // the last value was a SHIFT: the value after it is read in shifted(set)
};

// Reads the data values [first, last) (each 0..102) through the code sets from `set` on:
// sink.character(set, value) for every value that stands for a character, in the set it is
// read in (after a SHIFT the other of A and B, for that one value); sink.fnc1() for FNC1.
// CODE A/B/C switch; FNC2, FNC3 and FNC4 are passed over.
template <class Value, class Sink>
inline walk_end read_values(const Value* first, const Value* last, code_set set, Sink& sink) {
    for (const Value* at = first; at != last; ++at) {
        const int v = static_cast<int>(*at);
        if (v == FNC1) {
            sink.fnc1();
        } else if (set == code_set::C) {
            if (v == CODE_B)
                set = code_set::B;
            else if (v == CODE_A)
                set = code_set::A;
            else
                sink.character(set, v);
        } else if (v < FNC3) {
            sink.character(set, v);
        } else if (v == SHIFT) {
            if (++at == last) return {set, true};
            sink.character(shifted(set), static_cast<int>(*at));
        } else if (v == CODE_C) {
            set = code_set::C;
        } else if (v == CODE_B && set == code_set::A) {
            set = code_set::B;
        } else if (v == CODE_A && set == code_set::B) {
            set = code_set::A;
        } // FNC2, FNC3, FNC4: nothing to read
    }
    return {set, false};
}

} // namespace code128

#endif
