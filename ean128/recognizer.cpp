// The module-width recogniser: accepts exactly one EAN-128 symbol and hands its symbol values
// to the code-set translation.
//
// Two look-up structures, both built at compile time from the pattern table, drive it.  A
// table of all 4096 six-element codes reads a well-formed character in one step.  Where that
// fails (a wrong or unexpected pattern, the end of the input, the seven-element stop), a prefix
// tree of the patterns is walked one token at a time.  Every node records which kinds of
// pattern pass through it, so a token is refused at the first element at which the input stops
// being the beginning of an acceptable symbol: the same element at which an LALR(1) parser of
// the grammar
//     barcode : head data stop
//     head    : start_a value_102 | start_b value_102 | start_c value_102
//     data    : symbol | data symbol
//     symbol  : value_0 | ... | value_102
// detects its syntax error.  The symbol is complete (and translated) as soon as the seventh
// element of the stop is read; only then is one more token read, which must be end of input.
#include "recognizer.h"
#include "bk1d_ean128.h"
#include "code128_patterns.h"
#include "translation.h"

#include <cstddef>
#include <cstdint>

std::vector<std::uint8_t> _bar_thicknesses;
std::uint32_t _index = 0;
int yychar = -2;
std::string yylval;
int yynerrs = 0;

namespace {

// Kinds of pattern, as bits: where in a symbol a pattern may stand.
constexpr unsigned KIND_START = 1; // start A, B, C
constexpr unsigned KIND_FNC1 = 2;  // the FNC1 right after the start character
constexpr unsigned KIND_DATA = 4;  // values 0..102 between that FNC1 and the stop
constexpr unsigned KIND_STOP = 8;

constexpr unsigned kinds_of(int value) {
    if (value == code128::STOP) return KIND_STOP;
    if (value >= code128::START_A) return KIND_START;
    if (value == code128::FNC1) return KIND_FNC1 | KIND_DATA;
    return KIND_DATA;
}

// Upper bound of the tree's nodes: the root plus one node per element of every pattern.
constexpr int MAX_NODES = 1 + code128::VALUE_COUNT * code128::STOP_ELEMENTS;

struct PatternTree {
    std::int16_t next[MAX_NODES][4] = {}; // child per width 1..4; 0 = none (the root is no child)
    std::uint8_t kinds[MAX_NODES] = {};   // kinds of the patterns that pass through the node
    std::int16_t value[MAX_NODES] = {};   // the pattern that ends at the node, or -1
    int nodes = 1;
};

constexpr PatternTree build_tree() {
    PatternTree tree;
    for (int n = 0; n < MAX_NODES; ++n) tree.value[n] = -1;
    for (int v = 0; v < code128::VALUE_COUNT; ++v) {
        int node = 0;
        for (int e = 0; e < code128::element_count(v); ++e) {
            const int width = code128::patterns[v][e] - 1;
            if (tree.next[node][width] == 0)
                tree.next[node][width] = static_cast<std::int16_t>(tree.nodes++);
            node = tree.next[node][width];
            tree.kinds[node] = static_cast<std::uint8_t>(tree.kinds[node] | kinds_of(v));
        }
        tree.value[node] = static_cast<std::int16_t>(v);
    }
    return tree;
}

constexpr PatternTree tree = build_tree();

constexpr bool tree_matches_table() {
    for (int v = 0; v < code128::VALUE_COUNT; ++v) {
        int node = 0;
        for (int e = 0; e < code128::element_count(v); ++e) {
            node = tree.next[node][code128::patterns[v][e] - 1];
            if (node == 0 || (tree.kinds[node] & kinds_of(v)) == 0) return false;
            if (e + 1 < code128::element_count(v) && tree.value[node] != -1) return false;
        }
        if (tree.value[node] != v) return false;
    }
    return true;
}
static_assert(tree_matches_table(), "the prefix tree spells every pattern of the table");

// Token of an element width, as an index 0..3 for WIDTH_1..WIDTH_4, or 4 for end of input.
struct TokenTable {
    std::uint8_t index[256] = {};
};

constexpr TokenTable build_tokens() {
    TokenTable table;
    for (int w = 0; w < 256; ++w)
        table.index[w] = static_cast<std::uint8_t>(w <= 1 ? 0 : w <= 4 ? w - 1 : 4);
    return table;
}

constexpr TokenTable tokens = build_tokens();

// Whole characters at a time: the value of every code of six token indexes (the first element
// in the highest two bits), -1 for a code that is no pattern.  The stop's first six elements
// read as STOP; its seventh is left to the prefix tree.
constexpr int CODES = 1 << 12;

struct CodeTable {
    std::int8_t value[CODES] = {};
};

constexpr int code_of(const unsigned char* widths) {
    int code = 0;
    for (int e = 0; e < code128::CHAR_ELEMENTS; ++e) code = code << 2 | (widths[e] - 1);
    return code;
}

constexpr CodeTable build_codes() {
    CodeTable table;
    for (int c = 0; c < CODES; ++c) table.value[c] = -1;
    for (int v = 0; v < code128::VALUE_COUNT; ++v)
        table.value[code_of(code128::patterns[v])] = static_cast<std::int8_t>(v);
    return table;
}

constexpr CodeTable codes = build_codes();

static_assert(codes.value[code_of(code128::patterns[code128::STOP])] == code128::STOP,
              "the stop's first six elements are no character");

// The token at `index`, advancing it as the lexer does.
inline int next_token(const std::uint8_t* input, std::size_t size, std::uint32_t& index) {
    if (index >= size) return EAN128_END;
    const int t = tokens.index[input[index++]];
    return t < 4 ? WIDTH_1 + t : EAN128_END;
}

// Symbol values of the parse in progress (start value, then data values), kept between parses
// so that its storage is reused.
std::string parsed_values;

} // namespace

bool ean128::is_start_character(const std::uint8_t* widths) {
    int code = 0;
    for (int e = 0; e < code128::CHAR_ELEMENTS; ++e) {
        const int t = tokens.index[widths[e]];
        if (t > 3) return false;
        code = code << 2 | t;
    }
    const int value = codes.value[code];
    return value >= code128::START_A && value <= code128::START_C;
}

void setup_lexer(const std::vector<char>& modules) {
    _bar_thicknesses.assign(modules.begin(), modules.end());
    _index = 0;
}

int yylex() {
    return next_token(_bar_thicknesses.data(), _bar_thicknesses.size(), _index);
}

void yyerror(const char*) {}

// The parse ends at the first syntax error: the offending token stays the lookahead.
static int rejected(std::uint32_t index, int token) {
    _index = index;
    yychar = token;
    ++yynerrs;
    yyerror("syntax error");
    return 1;
}

int yyparse() {
    yychar = -2;
    yynerrs = 0;
    parsed_values.clear();
    const std::uint8_t* input = _bar_thicknesses.data();
    const std::size_t size = _bar_thicknesses.size();
    std::uint32_t index = _index;
    int token = -2;
    // What the next complete pattern may be, in the order a symbol is read.
    unsigned expected = KIND_START;
    for (;;) {
        int value = -1;
        // A whole character of six widths of 1 to 4 in one look-up ...
        if (index < size && size - index >= code128::CHAR_ELEMENTS) {
            const std::uint8_t* w = input + index;
            const unsigned t0 = tokens.index[w[0]], t1 = tokens.index[w[1]],
                           t2 = tokens.index[w[2]], t3 = tokens.index[w[3]],
                           t4 = tokens.index[w[4]], t5 = tokens.index[w[5]];
            if ((t0 | t1 | t2 | t3 | t4 | t5) < 4) {
                const int v = codes.value[t0 << 10 | t1 << 8 | t2 << 6 | t3 << 4 | t4 << 2 | t5];
                if (v >= 0 && v != code128::STOP && (kinds_of(v) & expected) != 0) {
                    index += code128::CHAR_ELEMENTS;
                    value = v;
                }
            }
        }
        // ... else element by element down the prefix tree, which finds the element at which
        // the input goes wrong, and reads the stop.
        if (value < 0) {
            int node = 0;
            for (;;) {
                token = next_token(input, size, index);
                if (token <= 0) return rejected(index, token);
                const int child = tree.next[node][token - WIDTH_1];
                if (child == 0 || (tree.kinds[child] & expected) == 0)
                    return rejected(index, token);
                node = child;
                if (tree.value[node] >= 0) break;
            }
            value = tree.value[node];
        }
        switch (expected) {
        case KIND_START:
            parsed_values.push_back(static_cast<char>(value));
            expected = KIND_FNC1;
            continue;
        case KIND_FNC1: expected = KIND_DATA; continue;
        default:
            if (value != code128::STOP) {
                parsed_values.push_back(static_cast<char>(value));
                expected = KIND_DATA | KIND_STOP;
                continue;
            }
        }
        // The stop is complete: the symbol is translated before anything behind it is read,
        // and only the end of input may follow.
        _index = index;
        ean128::translate_into_decoded(parsed_values);
        token = next_token(input, size, index);
        if (token > 0) return rejected(index, token);
        _index = index;
        yychar = token;
        return 0;
    }
}
