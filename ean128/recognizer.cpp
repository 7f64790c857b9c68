// The module-width recogniser: accepts exactly one EAN-128 symbol and hands its symbol values
// to the code-set translation.
//
// The recogniser is a prefix tree of the Code 128 patterns, built at compile time from the
// pattern table, walked one token at a time.  Every node records which kinds of pattern pass
// through it, so a token is refused at the first element at which the input stops being the
// beginning of an acceptable symbol: the same element at which an LALR(1) parser of the
// grammar
//     barcode : head data stop
//     head    : start_a value_102 | start_b value_102 | start_c value_102
//     data    : symbol | data symbol
//     symbol  : value_0 | ... | value_102
// detects its syntax error.  The symbol is complete (and translated) as soon as the seventh
// element of the stop is read; only then is one more token read, which must be end of input.
#include "bk1d_ean128.h"
#include "code128_patterns.h"
#include "translation.h"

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

// Symbol values of the parse in progress (start value, then data values), kept between parses
// so that its storage is reused.
std::string parsed_values;

} // namespace

void setup_lexer(const std::vector<char>& modules) {
    _bar_thicknesses.assign(modules.begin(), modules.end());
    _index = 0;
}

int yylex() {
    if (_index >= _bar_thicknesses.size()) return EAN128_END;
    const std::uint8_t width = _bar_thicknesses[_index++];
    if (width <= 1) return WIDTH_1;
    if (width <= 4) return WIDTH_1 + width - 1;
    return EAN128_END;
}

void yyerror(const char*) {}

int yyparse() {
    yychar = -2;
    yynerrs = 0;
    parsed_values.clear();
    // What the next complete pattern may be, in the order a symbol is read; after the stop
    // only the end of input is acceptable.
    unsigned expected = KIND_START;
    bool complete = false;
    int node = 0;
    for (;;) {
        yychar = yylex();
        if (complete) {
            if (yychar <= 0) return 0;
            break;
        }
        if (yychar <= 0) break;
        const int child = tree.next[node][yychar - WIDTH_1];
        if (child == 0 || (tree.kinds[child] & expected) == 0) break;
        node = child;
        const int value = tree.value[node];
        if (value < 0) continue;
        node = 0;
        switch (expected) {
        case KIND_START:
            parsed_values.push_back(static_cast<char>(value));
            expected = KIND_FNC1;
            break;
        case KIND_FNC1: expected = KIND_DATA; break;
        default:
            if (value == code128::STOP) {
                ean128::translate_into_decoded(parsed_values);
                complete = true;
            } else {
                parsed_values.push_back(static_cast<char>(value));
                expected = KIND_DATA | KIND_STOP;
            }
        }
    }
    ++yynerrs;
    yyerror("syntax error");
    return 1;
}
