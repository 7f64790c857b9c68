// A small GS1-128 encoder for the tests, on the shared Code 128 pattern table.
#include "gs1_encoder.h"

#include "code128_patterns.h"

namespace gs1 {

namespace {

enum Set { A, B, C };

int uniform(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// What a character value of a code set reads as; A and B written out by their ranges so that
// the encoder does not share the decoder's tables.
std::string rendering(Set set, int value) {
    if (set == C) {
        if (value >= 100) return std::string();
        return std::string{static_cast<char>('0' + value / 10),
                           static_cast<char>('0' + value % 10)};
    }
    if (value >= 96) return std::string(1, '\0');
    if (set == A && value >= 64) return std::string(1, static_cast<char>(value - 64));
    return std::string(1, static_cast<char>(value + 32));
}

} // namespace

int check_value(const std::vector<int>& values, bool with_check) {
    const std::size_t end = values.size() - (with_check ? 1 : 0);
    int sum = values[0];
    for (std::size_t i = 1; i < end; ++i) sum += static_cast<int>(i) * values[i];
    return sum % 103;
}

std::vector<int> with_check(std::vector<int> values) {
    values.push_back(check_value(values, false));
    return values;
}

std::vector<char> widths(const std::vector<int>& values) {
    std::vector<char> out;
    for (int v : values)
        for (int e = 0; e < code128::element_count(v); ++e)
            out.push_back(static_cast<char>(code128::patterns[v][e]));
    for (int e = 0; e < code128::STOP_ELEMENTS; ++e)
        out.push_back(static_cast<char>(code128::patterns[code128::STOP][e]));
    return out;
}

Symbol random_symbol(std::mt19937& rng, int max_data) {
    Symbol symbol;
    Set set = static_cast<Set>(uniform(rng, 0, 2));
    symbol.values = {code128::START_A + set, code128::FNC1};
    const int data = uniform(rng, 1, max_data);
    while (static_cast<int>(symbol.values.size()) < 2 + data) {
        const int room = 2 + data - static_cast<int>(symbol.values.size());
        const int action = uniform(rng, 0, 9);
        if (action <= 4) { // a character of the current set
            const int v = uniform(rng, 0, set == C ? 99 : 95);
            symbol.values.push_back(v);
            symbol.text += rendering(set, v);
        } else if (action == 5) { // switch code set
            Set next = static_cast<Set>((set + uniform(rng, 1, 2)) % 3);
            symbol.values.push_back(next == A   ? code128::CODE_A
                                    : next == B ? code128::CODE_B
                                                : code128::CODE_C);
            set = next;
        } else if (action == 6 && set != C && room >= 2) { // SHIFT and a character of the other
            const int v = uniform(rng, 0, 95);
            symbol.values.push_back(code128::SHIFT);
            symbol.values.push_back(v);
            symbol.text += rendering(set == A ? B : A, v);
        } else if (action == 7) { // FNC1 inside the data
            symbol.values.push_back(code128::FNC1);
        } else if (action == 8 && set != C) { // FNC2, FNC3 or FNC4: no character
            const int fnc4 = set == A ? code128::CODE_A : code128::CODE_B;
            const int choice[3] = {96, 97, fnc4};
            symbol.values.push_back(choice[uniform(rng, 0, 2)]);
        } else { // a character again, so that most symbols carry text
            const int v = uniform(rng, 0, set == C ? 99 : 95);
            symbol.values.push_back(v);
            symbol.text += rendering(set, v);
        }
    }
    const int check = check_value(symbol.values, false);
    symbol.values.push_back(check);
    symbol.check_text = rendering(set, check);
    symbol.text += symbol.check_text;
    return symbol;
}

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

std::vector<double> edges(const std::vector<char>& widths) {
    std::vector<double> out{0.0};
    for (char w : widths) out.push_back(out.back() + w);
    return out;
}

} // namespace gs1
