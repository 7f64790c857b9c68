// The scan-line driver: cuts a line into character windows, normalises them, recognises the
// symbol in scan order or reversed, and files the candidate; and the decode clock.
#include "bk1d_ean128.h"
#include "kw_base.h"
#include "normalization.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/time.h>

std::pair<std::string, std::string> decoded;

static struct timeval decode_clock;

void bk1dldResetClock() {
    StartTimer(&decode_clock);
}

double bk1dldGetClock() {
    return static_cast<double>(static_cast<std::uint32_t>(ElapsedTime(&decode_clock, 0)));
}

namespace {

// Room for the module sizes of the start character, 98 symbol characters and the stop; a line
// with more characters than that fails the count test.
constexpr int MAX_WINDOWS = 100;
constexpr std::size_t MIN_EDGES = 14 + 6;
constexpr std::size_t MAX_EDGES = 14 + 6 * (MAX_WINDOWS - 2);

// The edge list read in scan order (step 1) or from its far end (step -1).  Reading the list
// backwards gives exactly the differences a reversed copy would, so none is made.
struct Line {
    const double* base;
    std::ptrdiff_t step;
    double at(std::size_t i) const { return base[step * static_cast<std::ptrdiff_t>(i)]; }
};

// One pass over a line of 14 + 6k positions: window module sizes, their consistency, then the
// counts (straight into the lexer's input) and the parse.
bool read_pass(const Line& line, int k) {
    double scales[MAX_WINDOWS];
    double sizes[MAX_WINDOWS];
    const int windows = k + 2; // start, k symbol characters, stop
    for (int w = 0; w < windows; ++w) {
        const bool stop = w == windows - 1;
        const std::size_t first = 6 * static_cast<std::size_t>(w);
        scales[w] =
            ean128::window_scale(line.at(first), line.at(first + (stop ? 7 : 6)), stop ? 13 : 11);
        sizes[w] = 1.0 / scales[w];
    }
    // The stop's module size is not part of the test.
    if (!CheckMeanEan128ModuleWidths(sizes, k + 1)) return false;

    const std::size_t elements = 13 + 6 * static_cast<std::size_t>(k);
    _bar_thicknesses.resize(elements);
    std::uint8_t* out = _bar_thicknesses.data();
    for (std::size_t i = 0; i < elements; ++i) {
        const std::size_t w = std::min<std::size_t>(i / 6, windows - 1);
        out[i] = ean128::module_count(line.at(i + 1) - line.at(i), scales[w]);
    }
    _index = 0;
    return yyparse() == 0;
}

} // namespace

bool bk1d_ean128::decode(bk1d_result& result, BK1D_CHECKSUMFLAGS checksum_flags,
                         bool (*get_edges)(bk1d_result&, int), int get_edges_arg,
                         void (*on_decoded)(bk1d_result&)) const {
    bk1dldResetClock();
    const std::string name = "ean128";
    if (result.edges.empty()) {
        if (!get_edges) return false;
        get_edges(result, get_edges_arg);
    }

    const std::size_t n = result.edges.size();
    bool read = false, reversed = false;
    if (n >= MIN_EDGES && n <= MAX_EDGES && (n - 14) % 6 == 0) {
        const int k = static_cast<int>((n - 14) / 6);
        const double* edges = result.edges.data();
        read = read_pass(Line{edges, 1}, k);
        if (!read) {
            reversed = true;
            read = read_pass(Line{edges + (n - 1), -1}, k);
        }
    }
    result.success = read;
    if (!read) return false;

    if (on_decoded) on_decoded(result);
    const double decode_time = bk1dldGetClock();
    std::string text = do_checksum(decoded.first, decoded.second, checksum_flags);

    if (on_decoded) {
        const int grades[8] = {result.quality_pass_1 ? 4 : 0, result.quality_pass_2 ? 4 : 0,
                               result.quality_pass_3 ? 4 : 0, result.quality_grade_1,
                               result.quality_grade_2,        result.quality_grade_3,
                               result.quality_grade_4,        result.success ? 4 : 0};
        result.overall_grade = *std::min_element(grades, grades + 8);
    }
    if (result.success) {
        bk1d_candidate_result& entry = result.candidates[name];
        entry.reversed = !text.empty() && reversed;
        entry.text = std::move(text);
        entry.check_text = decoded.second;
        entry.score = 1.0;
        entry.decode_time = decode_time;
        // The widths of the pass that succeeded are still the lexer's input.
        entry.modules.assign(_bar_thicknesses.begin(), _bar_thicknesses.end());
    }
    return result.success;
}
