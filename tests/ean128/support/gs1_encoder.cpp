// A small GS1-128 encoder for the tests, on the shared Code 128 module.
#include "gs1_encoder.h"

#include "code128.h"

namespace gs1 {

namespace {

using code128::code_set;
// Set B has no short name here; it is what remains when a set is neither A nor C.
constexpr code_set A = code_set::A, C = code_set::C;

std::string rendering(code_set set, int value) {
    std::string text;
    code128::append_rendering(text, set, value);
    return text;
}

// Both bounds are included, and low must not exceed high.
int uniform(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

} // namespace

// With with_check set, the last value is the check itself and is left out of the sum. The list
// must not be empty then, because the unsigned size would wrap around.
int check_value(const std::vector<int>& values, bool with_check) {
    return static_cast<int>(
        code128::check_value(values.data(), values.size() - (with_check ? 1 : 0)));
}

std::vector<int> with_check(std::vector<int> values) {
    values.push_back(check_value(values, false));
    return values;
}

std::vector<char> widths(const std::vector<int>& values) {
    return code128::symbol_widths<char>(values);
}

// Builds values and expected text side by side, keeping track of the code set as a reader would.
// At least one data value is drawn, so max_data must be 1 or more.
Symbol random_symbol(std::mt19937& rng, int max_data) {
    Symbol symbol;
    // Relies on the three code sets being numbered 0 to 2, as does the switch below.
    code_set set = static_cast<code_set>(uniform(rng, 0, 2));
    symbol.values = {code128::start_value(set), code128::FNC1};
    const int data = uniform(rng, 1, max_data);
    // The 2 stands for the start and the FNC1 already in the list. SHIFT, switches and function
    // characters count towards the data length too.
    while (static_cast<int>(symbol.values.size()) < 2 + data) {
        const int room = 2 + data - static_cast<int>(symbol.values.size());
        const int action = uniform(rng, 0, 9);
        if (action <= 4) { // a character of the current set
            const int v = uniform(rng, 0, set == C ? 99 : 95);
            symbol.values.push_back(v);
            symbol.text += rendering(set, v);
        } else if (action == 5) { // switch code set
            // Adding 1 or 2 modulo 3 cannot give the current set again: from 2, adding 2 gives 4
            // and so 1.
            const code_set next =
                static_cast<code_set>((static_cast<int>(set) + uniform(rng, 1, 2)) % 3);
            symbol.values.push_back(code128::switch_value(next));
            set = next;
        } else if (action == 6 && set != C && room >= 2) { // SHIFT and a character of the other
            // SHIFT needs a second value, hence the room for two. It affects that one character
            // only, so the current set stays as it is.
            const int v = uniform(rng, 0, 95);
            symbol.values.push_back(code128::SHIFT);
            symbol.values.push_back(v);
            symbol.text += rendering(code128::shifted(set), v);
        } else if (action == 7) { // FNC1 inside the data
            symbol.values.push_back(code128::FNC1);
        } else if (action == 8 && set != C) { // FNC2, FNC3 or FNC4: no character
            // FNC4 has no value of its own: it is the switch value of the set already in force,
            // 101 in A and 100 in B.
            const int fnc4 = set == A ? code128::CODE_A : code128::CODE_B;
            const int choice[3] = {code128::FNC3, code128::FNC2, fnc4};
            symbol.values.push_back(choice[uniform(rng, 0, 2)]);
        } else { // a character again, so that most symbols carry text
            // Also reached when SHIFT or a function character was drawn but is not possible here,
            // so each pass adds at least one value and the loop ends.
            const int v = uniform(rng, 0, set == C ? 99 : 95);
            symbol.values.push_back(v);
            symbol.text += rendering(set, v);
        }
    }
    const int check = check_value(symbol.values, false);
    symbol.values.push_back(check);
    // The check character is rendered in the set in force at the end of the data, which is why
    // switches have to be followed above.
    symbol.check_text = rendering(set, check);
    symbol.text += symbol.check_text;
    return symbol;
}

// Returns one position more than there are widths. Each position comes from the whole module count
// so far and gets its own shake, so errors do not add up along the line. The jitter must not be
// negative.
std::vector<double> edges(const std::vector<char>& widths, double module, double offset,
                          double jitter, std::mt19937& rng) {
    std::uniform_real_distribution<double> shake(-jitter, jitter);
    std::vector<double> out;
    int at = 0;
    out.push_back(offset + shake(rng));
    for (char w : widths) {
        at += w;
        out.push_back(offset + at * module + shake(rng));
    }
    return out;
}

// One unit per module, starting at 0 and without jitter: widths 2 1 1 2 3 2 give 0 2 3 4 6 9 11,
// all exact.
std::vector<double> edges(const std::vector<char>& widths) {
    std::vector<double> out{0.0};
    for (char w : widths) out.push_back(out.back() + w);
    return out;
}

} // namespace gs1
