// Code 128 symbols: shortest encoding through the code sets, check value, element widths.
#include "code128_symbol.h"

#include <array>
#include <climits>

#include "code128_patterns.h"
#include "gs1_element.h"

namespace gs1 {

namespace {

// Encodes text as Code 128 symbol values and element widths, and turns measured widths back into
// values and text. On the way out, encode_code128 picks the values from start to check value,
// module_widths adds the stop pattern, and edge_positions scales the widths. On the way in,
// values_from_modules matches widths to values and drops the stop, then carried_text replays the
// code set switches. Neither of those two compares the check value; check_value over the values
// before the last gives the number to compare.
enum { SET_A = 0, SET_B = 1, SET_C = 2, SETS = 3 };

// Needs START_A, START_B and START_C to be consecutive in the order of the enum; carried_text
// relies on the same order to get the set back.
constexpr int start_value(int set) {
    return code128::START_A + set;
}
constexpr int switch_value(int to) {
    return to == SET_A ? code128::CODE_A : to == SET_B ? code128::CODE_B : code128::CODE_C;
}

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool in_a(unsigned char c) {
    return c < 96;
}
bool in_b(unsigned char c) {
    return c >= 32 && c < 128;
}
int value_a(unsigned char c) {
    return c >= 32 ? c - 32 : c + 64;
}
int value_b(unsigned char c) {
    return c - 32;
}

// How the cheapest way reached a (position, code set) state.
struct step {
    int from_pos = -1;
    int from_set = -1;
    std::array<int, 2> values{}; // emitted values, count of them in `count`
    int count = 0;
};

} // namespace

// Dynamic programming over position and code set, then a walk back along the cheapest steps.
// "1234" becomes start C, 12, 34 at a cost of 3, where start B and four digits would cost 5. A
// byte of 128 or more gives an error and no values.
encoding encode_code128(const std::string& carried, bool gs1) {
    encoding result;
    const std::size_t n = carried.size();
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(carried[i]) >= 128) {
            result.error = "character " + std::to_string(static_cast<unsigned char>(carried[i])) +
                           " at position " + std::to_string(i + 1) + " has no Code 128 value";
            return result;
        }

    // cost[i][s]: fewest symbol characters that encode the first i characters and leave code
    // set s in force.  Switching costs one character; a SHIFT two (itself and the character).
    std::vector<std::array<int, SETS>> cost(n + 1);
    std::vector<std::array<step, SETS>> how(n + 1);
    for (auto& c : cost) c.fill(INT_MAX);
    for (int s = 0; s < SETS; ++s) {
        cost[0][s] = 1;
        how[0][s].values[0] = start_value(s);
        how[0][s].count = 1;
    }
    auto relax = [&](std::size_t pos, int set, int value_cost, std::size_t from_pos, int from_set,
                     int v0, int v1, int count) {
        if (cost[from_pos][from_set] == INT_MAX) return;
        int total = cost[from_pos][from_set] + value_cost;
        if (total >= cost[pos][set]) return;
        cost[pos][set] = total;
        how[pos][set] = step{static_cast<int>(from_pos), from_set, {v0, v1}, count};
    };
    for (std::size_t i = 0; i <= n; ++i) {
        // Switches at this position, from the costs before any switch here.
        std::array<int, SETS> before = cost[i];
        // Runs before the character steps, which start from these costs. An improved set ends up
        // linked to a cheapest set, whose own link stays, so the links at one position cannot form
        // a loop.
        for (int to = 0; to < SETS; ++to)
            for (int from = 0; from < SETS; ++from)
                if (from != to && before[from] != INT_MAX && before[from] + 1 < cost[i][to]) {
                    cost[i][to] = before[from] + 1;
                    how[i][to] = step{static_cast<int>(i), from, {switch_value(to), 0}, 1};
                }
        if (i == n) break;
        unsigned char c = static_cast<unsigned char>(carried[i]);
        if (gs1 && c == static_cast<unsigned char>(FNC1_CHAR)) {
            for (int s = 0; s < SETS; ++s) relax(i + 1, s, 1, i, s, code128::FNC1, 0, 1);
            continue;
        }
        // A pair takes one character and skips two positions; a single digit is left to sets A and
        // B.
        if (i + 1 < n && is_digit(c) && is_digit(static_cast<unsigned char>(carried[i + 1])))
            relax(i + 2, SET_C, 1, i, SET_C, (c - '0') * 10 + (carried[i + 1] - '0'), 0, 1);
        if (in_a(c))
            relax(i + 1, SET_A, 1, i, SET_A, value_a(c), 0, 1);
        else
            relax(i + 1, SET_A, 2, i, SET_A, code128::SHIFT, value_b(c), 2);
        // SHIFT leaves the set in force: "a", line feed, "b" is start B, a, SHIFT, 74, b, five
        // characters where two switches would make six.
        if (in_b(c))
            relax(i + 1, SET_B, 1, i, SET_B, value_b(c), 0, 1);
        else
            relax(i + 1, SET_B, 2, i, SET_B, code128::SHIFT, value_a(c), 2);
    }

    // Ties go to the lower set number: "12345" costs 5 in each set and ends as start C, 12, 34,
    // CODE_A, 21.
    int best = 0;
    for (int s = 1; s < SETS; ++s)
        if (cost[n][s] < cost[n][best]) best = s;
    // Walk back from the end; steps come out last first.
    std::vector<int> reversed;
    int pos = static_cast<int>(n);
    int set = best;
    while (pos >= 0 && set >= 0) {
        const step& s = how[static_cast<std::size_t>(pos)][set];
        for (int k = s.count; k-- > 0;) reversed.push_back(s.values[static_cast<std::size_t>(k)]);
        if (s.from_pos < 0) break; // the start character
        pos = s.from_pos;
        set = s.from_set;
    }
    result.values.assign(reversed.rbegin(), reversed.rend());
    // Must come before check_value, since the FNC1 right after the start counts with weight 1.
    if (gs1) result.values.insert(result.values.begin() + 1, code128::FNC1);
    result.values.push_back(check_value(result.values));
    return result;
}

// The start value has weight 1, as does the value after it; weights then rise by one. 105, 12, 34
// gives 105 + 12 + 68 = 185, and 185 mod 103 is 82.
int check_value(const std::vector<int>& values_before_check) {
    long sum = values_before_check.empty() ? 0 : values_before_check[0];
    for (std::size_t i = 1; i < values_before_check.size(); ++i)
        sum += static_cast<long>(i) * values_before_check[i];
    return static_cast<int>(sum % 103);
}

std::vector<int> module_widths(const std::vector<int>& values) {
    std::vector<int> widths;
    for (int v : values)
        for (int i = 0; i < code128::CHAR_ELEMENTS; ++i) widths.push_back(code128::patterns[v][i]);
    for (int i = 0; i < code128::STOP_ELEMENTS; ++i)
        widths.push_back(code128::patterns[code128::STOP][i]);
    return widths;
}

// Scales a running count of modules instead of adding up rounded lengths, so rounding errors do
// not build up. Widths 2, 1 at module 1.5 from origin 10 give 10, 13, 14.5.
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
    std::vector<int> values;
    const std::size_t chars = code128::CHAR_ELEMENTS;
    // 13 is six elements of start and seven of stop, so 19 is the shortest length accepted, then
    // 25, 31 and so on.
    if (modules.size() < 13 + chars || (modules.size() - 13) % chars != 0) return {};
    auto width = [&](std::size_t i) {
        int w = static_cast<unsigned char>(modules[i]);
        return w == 0 ? 1 : w;
    };
    auto matches = [&](std::size_t first, int value, int count) {
        for (int k = 0; k < count; ++k)
            if (width(first + static_cast<std::size_t>(k)) != code128::patterns[value][k])
                return false;
        return true;
    };
    const std::size_t stop = modules.size() - code128::STOP_ELEMENTS;
    for (std::size_t first = 0; first < stop; first += chars) {
        int found = -1;
        for (int v = 0; v < code128::STOP && found < 0; ++v)
            if (matches(first, v, code128::CHAR_ELEMENTS)) found = v;
        if (found < 0) return {};
        values.push_back(found);
    }
    if (!matches(stop, code128::STOP, code128::STOP_ELEMENTS)) return {};
    return values;
}

// Returns false for a bad start or a misplaced value; `carried` may then hold the part read so
// far.
bool carried_text(const std::vector<int>& values, std::string& carried) {
    carried.clear();
    if (values.size() < 2 || values[0] < code128::START_A || values[0] > code128::START_C)
        return false;
    int set = values[0] - code128::START_A;
    std::size_t i = 1;
    if (values[1] == code128::FNC1) ++i;
    const std::size_t end = values.size() - 1; // the check value
    auto character = [](int in_set, int v) -> char {
        return static_cast<char>(in_set == SET_A ? (v < 64 ? v + 32 : v - 64) : v + 32);
    };
    for (; i < end; ++i) {
        int v = values[i];
        if (v > code128::FNC1) return false;
        if (v == code128::FNC1) {
            carried += FNC1_CHAR;
        } else if (set == SET_C) {
            if (v < 100) {
                carried += static_cast<char>('0' + v / 10);
                carried += static_cast<char>('0' + v % 10);
            } else {
                set = v == code128::CODE_B ? SET_B : SET_A;
            }
        } else if (v < 96) {
            carried += character(set, v);
        } else if (v == code128::SHIFT) {
            if (++i >= end || values[i] >= 96) return false;
            carried += character(set == SET_A ? SET_B : SET_A, values[i]);
        } else if (v == code128::CODE_C) {
            set = SET_C;
        } else if (v == code128::CODE_B && set == SET_A) {
            // The meaning of a value depends on the set in force: 100 is CODE_B in set A but FNC4
            // in set B.
            set = SET_B;
        } else if (v == code128::CODE_A && set == SET_B) {
            set = SET_A;
        } // FNC2, FNC3, FNC4 carry no character
    }
    return true;
}

} // namespace gs1
