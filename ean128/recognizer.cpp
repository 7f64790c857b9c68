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
#include "code128.h"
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

// Six-element codes straight from the widths: each width gives its token index in its own two
// bits, an element wider than 4 a bit above the code, so that a code below CODES is six
// tokens of widths 0 to 4.
struct ShiftedTokens {
    std::uint32_t bits[6][256] = {};
};

constexpr ShiftedTokens build_shifted() {
    ShiftedTokens table;
    for (int e = 0; e < code128::CHAR_ELEMENTS; ++e)
        for (int w = 0; w < 256; ++w) {
            const std::uint32_t t = tokens.index[w];
            table.bits[e][w] = (t < 4 ? t : std::uint32_t{CODES}) << (2 * (5 - e));
        }
    return table;
}

constexpr ShiftedTokens shifted = build_shifted();

// The value of the six widths at `w` when they are a pattern, else -1 (also for the stop's
// first six, STOP).
inline int code_value(const std::uint8_t* w) {
    const std::uint32_t code = shifted.bits[0][w[0]] | shifted.bits[1][w[1]] |
                               shifted.bits[2][w[2]] | shifted.bits[3][w[3]] |
                               shifted.bits[4][w[4]] | shifted.bits[5][w[5]];
    return code < CODES ? codes.value[code] : -1;
}

struct KindTable {
    std::uint8_t of[code128::VALUE_COUNT] = {};
};

constexpr KindTable build_kinds() {
    KindTable table;
    for (int v = 0; v < code128::VALUE_COUNT; ++v)
        table.of[v] = static_cast<std::uint8_t>(kinds_of(v));
    return table;
}

constexpr KindTable kinds = build_kinds();

// The token at `index`, advancing it as the lexer does.
inline int next_token(const std::uint8_t* input, std::size_t size, std::uint32_t& index) {
    if (index >= size) return EAN128_END;
    const int t = tokens.index[input[index++]];
    return t < 4 ? WIDTH_1 + t : EAN128_END;
}

// Walks the prefix tree from the pattern at `index` one token at a time: returns the value of
// a pattern of one of the `expected` kinds, or -1 at the token at which the input stops being
// one, with `token` that token and `index` behind it.  Out of line: only input that is no
// acceptable character comes here.
__attribute__((noinline)) int walk_pattern(const std::uint8_t* input, std::size_t size,
                                           std::uint32_t& index, unsigned expected, int& token) {
    int node = 0;
    for (;;) {
        token = next_token(input, size, index);
        if (token <= 0) return -1;
        const int child = tree.next[node][token - WIDTH_1];
        if (child == 0 || (tree.kinds[child] & expected) == 0) return -1;
        node = child;
        if (tree.value[node] >= 0) return tree.value[node];
    }
}

// Reads the next pattern of one of the `expected` kinds and returns its value; -1 when the
// input goes wrong, with `token` the offending token and `index` behind it.  A whole character
// of six widths of 1 to 4 takes one look-up, and so does the stop with its final bar; anything
// else walks the prefix tree, which finds the element at which the input goes wrong.
inline int read_pattern(const std::uint8_t* input, std::size_t size, std::uint32_t& index,
                        unsigned expected, int& token) {
    if (index < size && size - index >= code128::CHAR_ELEMENTS) {
        const int v = code_value(input + index);
        if (v >= 0 && v != code128::STOP && (kinds.of[v] & expected) != 0) {
            index += code128::CHAR_ELEMENTS;
            return v;
        }
        // The stop's first six elements, and its final bar behind them.
        if (v == code128::STOP && (expected & KIND_STOP) != 0 &&
            size - index > code128::CHAR_ELEMENTS &&
            tokens.index[input[index + code128::CHAR_ELEMENTS]] ==
                code128::patterns[code128::STOP][code128::CHAR_ELEMENTS] - 1) {
            index += code128::STOP_ELEMENTS;
            return v;
        }
    }
    // The walk gets copies, so that the parse keeps its read position and token in registers.
    std::uint32_t at = index;
    int walked_token = token;
    const int value = walk_pattern(input, size, at, expected, walked_token);
    index = at;
    token = walked_token;
    return value;
}

// Symbol values of the parse in progress (start value, then data values), kept between parses
// so that its storage is reused.
std::vector<unsigned char> parsed_values;

} // namespace

bool ean128::is_start_character(const std::uint8_t* widths) {
    const int value = code_value(widths);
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
    const std::uint8_t* input = _bar_thicknesses.data();
    const std::size_t size = _bar_thicknesses.size();
    std::uint32_t index = _index;
    // At most one value per six elements of the input left.
    const std::size_t room = (index < size ? (size - index) / code128::CHAR_ELEMENTS : 0) + 1;
    if (parsed_values.size() < room) parsed_values.resize(room);
    unsigned char* const values = parsed_values.data();
    std::size_t count = 0;
    int token = -2;

    int value = read_pattern(input, size, index, KIND_START, token);
    if (value < 0) return rejected(index, token);
    values[count++] = static_cast<unsigned char>(value);
    if (read_pattern(input, size, index, KIND_FNC1, token) < 0) return rejected(index, token);
    // At least one symbol character, then symbol characters until the stop.
    unsigned expected = KIND_DATA;
    for (;;) {
        if (index < size && size - index >= code128::CHAR_ELEMENTS) {
            value = code_value(input + index);
            if (value >= 0 && value <= code128::FNC1) { // a data character is always welcome
                index += code128::CHAR_ELEMENTS;
                values[count++] = static_cast<unsigned char>(value);
                expected = KIND_DATA | KIND_STOP;
                continue;
            }
        }
        value = read_pattern(input, size, index, expected, token);
        if (value < 0) return rejected(index, token);
        if (value == code128::STOP) break;
        values[count++] = static_cast<unsigned char>(value);
        expected = KIND_DATA | KIND_STOP;
    }
    // The stop is complete: the symbol is translated before anything behind it is read,
    // and only the end of input may follow.
    _index = index;
    ean128::translate_into_decoded(values, count);
    token = next_token(input, size, index);
    if (token > 0) return rejected(index, token);
    _index = index;
    yychar = token;
    return 0;
}
