// The Code 128 symbol character patterns, shared by the decoder and every encoder.
#ifndef CODE128_PATTERNS_H
#define CODE128_PATTERNS_H

namespace code128 {

// Symbol values with a fixed role in every code set.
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
constexpr int module_count(int value) {
    int sum = 0;
    for (int i = 0; i < STOP_ELEMENTS; ++i) sum += patterns[value][i];
    return sum;
}

// True when every row covers 11 modules (the stop 13) with elements of 1 to 4 modules and
// an even number of bar modules.
constexpr bool table_is_well_formed() {
    for (int v = 0; v < VALUE_COUNT; ++v) {
        if (module_count(v) != (v == STOP ? STOP_MODULES : CHAR_MODULES)) return false;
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

} // namespace code128

#endif
