// Code 128 symbols: shortest encoding through the code sets, check value, element widths.
#include "code128_symbol.h"

#include <array>
#include <climits>

#include "code128.h"
#include "gs1_element.h"

namespace gs1 {

namespace {

using code128::code_set;

constexpr int SETS = 3;
constexpr code_set SET_OF[SETS] = {code_set::A, code_set::B, code_set::C};

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// How the cheapest way reached a (position, code set) state.
struct step {
    int from_pos = -1;
    int from_set = -1;
    std::array<int, 2> values{}; // emitted values, count of them in `count`
    int count = 0;
};

// cost[i][s]: fewest symbol characters that encode the first i characters and leave code set s
// in force; how[i][s] the step that got there.
struct paths {
    std::vector<std::array<int, SETS>> cost;
    std::vector<std::array<step, SETS>> how;
};

// The error for the first character that no code set holds, empty when there is none.
std::string refused_character(const std::string& carried) {
    for (std::size_t i = 0; i < carried.size(); ++i)
        if (static_cast<unsigned char>(carried[i]) >= 128)
            return "character " + std::to_string(static_cast<unsigned char>(carried[i])) +
                   " at position " + std::to_string(i + 1) + " has no Code 128 value";
    return std::string();
}

// Every cheapest way through the characters.  Switching costs one character; a SHIFT two
// (itself and the character).
paths cheapest_paths(const std::string& carried, bool gs1) {
    const std::size_t n = carried.size();
    paths p{std::vector<std::array<int, SETS>>(n + 1), std::vector<std::array<step, SETS>>(n + 1)};
    for (auto& c : p.cost) c.fill(INT_MAX);
    for (int s = 0; s < SETS; ++s) {
        p.cost[0][s] = 1;
        p.how[0][s].values[0] = code128::start_value(SET_OF[s]);
        p.how[0][s].count = 1;
    }
    auto relax = [&p](std::size_t pos, int set, int value_cost, std::size_t from_pos, int v0,
                      int v1, int count) {
        if (p.cost[from_pos][set] == INT_MAX) return;
        const int total = p.cost[from_pos][set] + value_cost;
        if (total >= p.cost[pos][set]) return;
        p.cost[pos][set] = total;
        p.how[pos][set] = step{static_cast<int>(from_pos), set, {v0, v1}, count};
    };
    for (std::size_t i = 0; i <= n; ++i) {
        // Switches at this position, from the costs before any switch here.
        const std::array<int, SETS> before = p.cost[i];
        for (int to = 0; to < SETS; ++to)
            for (int from = 0; from < SETS; ++from)
                if (from != to && before[from] != INT_MAX && before[from] + 1 < p.cost[i][to]) {
                    p.cost[i][to] = before[from] + 1;
                    p.how[i][to] =
                        step{static_cast<int>(i), from, {code128::switch_value(SET_OF[to]), 0}, 1};
                }
        if (i == n) break;
        const unsigned char c = static_cast<unsigned char>(carried[i]);
        if (gs1 && c == static_cast<unsigned char>(FNC1_CHAR)) {
            for (int s = 0; s < SETS; ++s) relax(i + 1, s, 1, i, code128::FNC1, 0, 1);
            continue;
        }
        if (i + 1 < n && is_digit(c) && is_digit(static_cast<unsigned char>(carried[i + 1])))
            relax(i + 2, 2, 1, i, (c - '0') * 10 + (carried[i + 1] - '0'), 0, 1);
        for (int s = 0; s < 2; ++s) { // A and B: the character itself, or SHIFT and it
            const int own = code128::character_value(SET_OF[s], c);
            if (own >= 0)
                relax(i + 1, s, 1, i, own, 0, 1);
            else
                relax(i + 1, s, 2, i, code128::SHIFT,
                      code128::character_value(code128::shifted(SET_OF[s]), c), 2);
        }
    }
    return p;
}

// The values of the cheapest way to the end, start first.
std::vector<int> walk_back(const paths& p) {
    const std::size_t n = p.cost.size() - 1;
    int best = 0;
    for (int s = 1; s < SETS; ++s)
        if (p.cost[n][s] < p.cost[n][best]) best = s;
    std::vector<int> reversed; // steps come out last first
    int pos = static_cast<int>(n);
    int set = best;
    while (pos >= 0 && set >= 0) {
        const step& s = p.how[static_cast<std::size_t>(pos)][set];
        for (int k = s.count; k-- > 0;) reversed.push_back(s.values[static_cast<std::size_t>(k)]);
        if (s.from_pos < 0) break; // the start character
        pos = s.from_pos;
        set = s.from_set;
    }
    return std::vector<int>(reversed.rbegin(), reversed.rend());
}

// The carried characters of values read through the code sets; FNC1 as FNC1_CHAR.
struct carried_sink {
    std::string& out;
    bool ok = true;

    void character(code_set set, int v) {
        if (set == code_set::C) {
            code128::append_rendering(out, set, v);
        } else if (v < code128::FNC3) {
            out += code128::character(set, v);
        } else {
            ok = false; // a function value after a SHIFT stands for no character
        }
    }
    void fnc1() { out += FNC1_CHAR; }
};

} // namespace

encoding encode_code128(const std::string& carried, bool gs1) {
    encoding result;
    result.error = refused_character(carried);
    if (!result.ok()) return result;
    result.values = walk_back(cheapest_paths(carried, gs1));
    if (gs1) result.values.insert(result.values.begin() + 1, code128::FNC1);
    result.values.push_back(check_value(result.values));
    return result;
}

int check_value(const std::vector<int>& values_before_check) {
    return static_cast<int>(
        code128::check_value(values_before_check.data(), values_before_check.size()));
}

std::vector<int> module_widths(const std::vector<int>& values) {
    return code128::symbol_widths<int>(values);
}

std::vector<double> edge_positions(const std::vector<int>& widths, double module, double origin) {
    std::vector<double> edges;
    edges.reserve(widths.size() + 1);
    int modules = 0;
    edges.push_back(origin);
    for (int w : widths) {
        modules += w;
        edges.push_back(origin + modules * module);
    }
    return edges;
}

std::vector<int> values_from_modules(const std::vector<char>& modules) {
    const std::size_t chars = code128::CHAR_ELEMENTS, stop_elements = code128::STOP_ELEMENTS;
    if (modules.size() < stop_elements + chars || (modules.size() - stop_elements) % chars != 0)
        return {};
    std::vector<int> values;
    const std::size_t stop = modules.size() - stop_elements;
    for (std::size_t first = 0; first < stop; first += chars) {
        const int value = code128::pattern_value(modules.data() + first);
        if (value < 0 || value == code128::STOP) return {};
        values.push_back(value);
    }
    if (code128::pattern_value(modules.data() + stop) != code128::STOP ||
        (modules.back() == 0 ? 1 : modules.back()) !=
            code128::patterns[code128::STOP][code128::STOP_ELEMENTS - 1])
        return {};
    return values;
}

bool carried_text(const std::vector<int>& values, std::string& carried) {
    carried.clear();
    if (values.size() < 2 || values[0] < code128::START_A || values[0] > code128::START_C)
        return false;
    // The leading FNC1 and the check value carry nothing.
    for (std::size_t i = 1; i + 1 < values.size(); ++i)
        if (values[i] < 0 || values[i] > code128::FNC1) return false;
    const int* first = values.data() + (values[1] == code128::FNC1 ? 2 : 1);
    const int* last = values.data() + values.size() - 1;
    carried_sink sink{carried};
    const code128::walk_end end = code128::read_values(first < last ? first : last, last,
                                                       code128::start_set(values[0]), sink);
    return sink.ok && !end.shift;
}

} // namespace gs1
