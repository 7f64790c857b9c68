// The benchmarks' scan lines, drawn with the test encoder from a fixed seed.
#include "lines.h"

#include "code128.h"
#include "gs1_encoder.h"

#include <cmath>
#include <map>
#include <random>
#include <tuple>

namespace bench {

namespace {

int uniform(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// Symbol values of a GS1-128 symbol with exactly `characters` symbol characters (FNC1, data,
// check): digits in code set C, with now and then a run of upper-case letters and digits in
// code set B and an FNC1 between element strings, as GS1 data is written.
std::vector<int> gs1_values(std::mt19937& rng, int characters) {
    const int data = characters - 2;
    std::vector<int> values{code128::START_C, code128::FNC1};
    bool set_c = true;
    for (int placed = 0; placed < data; placed = static_cast<int>(values.size()) - 2) {
        const int room = data - placed;
        const int action = uniform(rng, 0, 11);
        if (action == 10 && placed > 0) {
            values.push_back(code128::FNC1); // end of a variable-length element string
        } else if (action == 11 && room >= 2) {
            values.push_back(set_c ? code128::CODE_B : code128::CODE_C);
            set_c = !set_c;
        } else if (set_c) {
            values.push_back(uniform(rng, 0, 99)); // two digits
        } else {
            static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-/";
            values.push_back(alphabet[uniform(rng, 0, sizeof alphabet - 2)] - ' ');
        }
    }
    return gs1::with_check(values);
}

std::vector<int> zbar_widths(const std::vector<double>& edges, double module) {
    constexpr double UNITS = 32.0; // zbar's own scanner counts 1/32 of a pixel
    const int quiet = static_cast<int>(std::lround(10 * module * UNITS));
    std::vector<int> widths{quiet};
    for (std::size_t i = 1; i < edges.size(); ++i)
        widths.push_back(static_cast<int>(
            std::labs(std::lround(edges[i] * UNITS) - std::lround(edges[i - 1] * UNITS))));
    widths.push_back(quiet);
    return widths;
}

std::vector<Line> make_set(int edges, Direction direction, Noise noise) {
    const int characters = (edges - 14) / 6;
    // One seed per length, so that the four variants of a length carry the same symbols.
    std::mt19937 rng(0x6b77u + static_cast<unsigned>(edges));
    std::vector<Line> lines;
    for (int i = 0; i < LINES_PER_SET; ++i) {
        Line line;
        const std::vector<int> values = gs1_values(rng, characters);
        line.modules = gs1::widths(values);
        line.module = std::uniform_real_distribution<double>(1.5, 6.0)(rng);
        const double offset = std::uniform_real_distribution<double>(5.0, 400.0)(rng);
        const double jitter = noise == Noise::jitter ? 0.08 * line.module : 0.0;
        line.edges = gs1::edges(line.modules, line.module, offset, jitter, rng);
        if (direction == Direction::reversed)
            line.edges = std::vector<double>(line.edges.rbegin(), line.edges.rend());
        line.zbar_widths = zbar_widths(line.edges, line.module);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

const std::vector<Line>& line_set(int edges, Direction direction, Noise noise) {
    static std::map<std::tuple<int, Direction, Noise>, std::vector<Line>> sets;
    const auto key = std::make_tuple(edges, direction, noise);
    auto found = sets.find(key);
    if (found == sets.end()) found = sets.emplace(key, make_set(edges, direction, noise)).first;
    return found->second;
}

const char* name_of(Direction direction) {
    return direction == Direction::forward ? "forward" : "reversed";
}

const char* name_of(Noise noise) {
    return noise == Noise::clean ? "clean" : "jitter";
}

} // namespace bench
