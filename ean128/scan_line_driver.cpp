// The scan-line driver: cuts a line into character windows, normalises them, recognises the
// symbol in scan order or reversed, and files the candidate; and the decode clock.
#include "bk1d_ean128.h"
#include "check_character.h"
#include "code128.h"
#include "kw_base.h"
#include "normalization.h"
#include "recognizer.h"
#include "translation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
using code128::CHAR_ELEMENTS;
using code128::CHAR_MODULES;
using code128::FRAME_EDGES;
using code128::STOP_ELEMENTS;
using code128::STOP_MODULES;
constexpr std::size_t MIN_EDGES = FRAME_EDGES + CHAR_ELEMENTS;
constexpr std::size_t MAX_EDGES = FRAME_EDGES + CHAR_ELEMENTS * (MAX_WINDOWS - 2);

// One direction of a line of FRAME_EDGES + 6k positions: step 1 reads the edge list in scan order
// from `base`, step -1 from its far end.  Reading the list backwards gives exactly the differences
// that a reversed copy would, so none is made.
struct Pass {
    Pass(const double* first, int characters) : base(first), k(characters) {}

    const double* base;
    int k;
    double scales[MAX_WINDOWS]; // modules per unit of length of each window; set by measure()

    int windows() const { return k + 2; } // start, k symbol characters, stop
    std::size_t elements() const {
        return CHAR_ELEMENTS + STOP_ELEMENTS + CHAR_ELEMENTS * static_cast<std::size_t>(k);
    }
};

// Measures the windows' module sizes; true when they are consistent, exactly as
// CheckMeanEan128ModuleWidths finds the sizes that NormalizeBarsEan128 returns.
// Those sizes are 1 / (modules / length): two divisions per window.  The test is first made
// on length / modules, taken as one multiplication, which lies within 5 units in the last
// place of that size; with at most 99 sizes this moves the variance by less than 2^-43 times
// the mean square.  So unless the variance comes out within 2^-40 times the mean square of the
// limit (or is not finite), the sizes need not be divided out.
template <int Step>
bool measure(Pass& pass) {
    const double* const base = pass.base;
    const auto at = [base](std::size_t i) { return base[Step * static_cast<std::ptrdiff_t>(i)]; };
    const int tested = pass.k + 1; // the stop's module size is not part of the test
    double sum = 0.0, squares = 0.0;
    for (int w = 0; w < tested; ++w) {
        const std::size_t first = CHAR_ELEMENTS * static_cast<std::size_t>(w);
        const double length = at(first + CHAR_ELEMENTS) - at(first);
        pass.scales[w] = ean128::window_scale(at(first), at(first + CHAR_ELEMENTS), CHAR_MODULES);
        const double size = length * (1.0 / CHAR_MODULES);
        sum += size;
        squares += size * size;
    }
    const std::size_t stop = CHAR_ELEMENTS * static_cast<std::size_t>(tested);
    pass.scales[tested] = ean128::window_scale(at(stop), at(stop + STOP_ELEMENTS), STOP_MODULES);

    const double mean_square = squares / tested, mean = sum / tested;
    const double variance = mean_square - mean * mean;
    if (std::isfinite(variance) &&
        std::fabs(variance - ean128::MAX_SIZE_VARIANCE) > mean_square * 0x1p-40 + 0x1p-1000)
        return variance < ean128::MAX_SIZE_VARIANCE;
    double sizes[MAX_WINDOWS];
    for (int w = 0; w < tested; ++w) sizes[w] = ean128::divide(1.0, pass.scales[w]);
    return CheckMeanEan128ModuleWidths(sizes, tested);
}

// The module counts of one window of `Elements` elements from `edge` into `out`.  With `Fused`
// the fused multiply-add is taken as an instruction.
template <int Step, int Elements, bool Fused>
inline __attribute__((always_inline)) void count_window(const double* edge, double scale,
                                                        std::uint8_t* out) {
    for (int i = 0; i < Elements; ++i, edge += Step)
        out[i] = Fused ? ean128::fused_width_in_modules(edge[Step] - edge[0], scale)
                       : ean128::width_in_modules(edge[Step] - edge[0], scale);
}

// Module counts of the pass's windows from `first` up to `end` into `out`, where the counts of
// window `first` go.  What the loop needs of the pass is read into locals first: the counts are
// bytes, which may alias anything, so the compiler would read the pass again after each.
template <int Step, bool Fused>
inline __attribute__((always_inline)) void count_windows(const Pass& pass, int first, int end,
                                                         std::uint8_t* out) {
    const int stop = pass.windows() - 1;
    const double* const scales = pass.scales;
    const double* edge = pass.base + Step * CHAR_ELEMENTS * static_cast<std::ptrdiff_t>(first);
    const int characters_end = end < stop ? end : stop;
    for (int w = first; w < characters_end; ++w, edge += Step * CHAR_ELEMENTS, out += CHAR_ELEMENTS)
        count_window<Step, CHAR_ELEMENTS, Fused>(edge, scales[w], out);
    if (end > stop) count_window<Step, STOP_ELEMENTS, Fused>(edge, scales[stop], out);
}

#if defined(__x86_64__) && !defined(__FMA__)
// The x86-64 baseline has no fused multiply-add, so fma is a library call and the counts take
// a longer way round it.  Most processors that run this have the instruction: on those the
// counts are made by a copy of the loop built for it.  Both give the same counts.
template <int Step>
__attribute__((target("fma"))) void count_with_fma(const Pass& pass, int first, int end,
                                                   std::uint8_t* out) {
    count_windows<Step, true>(pass, first, end, out);
}

bool cpu_has_fma() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}

// Kept out of line, so that the choice between the two costs a test and a jump, not the
// registers that this loop needs.
template <int Step>
__attribute__((noinline)) void count_without_fma(const Pass& pass, int first, int end,
                                                 std::uint8_t* out) {
    count_windows<Step, false>(pass, first, end, out);
}

template <int Step>
void count(const Pass& pass, int first, int end, std::uint8_t* out) {
    if (cpu_has_fma())
        count_with_fma<Step>(pass, first, end, out);
    else
        count_without_fma<Step>(pass, first, end, out);
}
#else
template <int Step>
void count(const Pass& pass, int first, int end, std::uint8_t* out) {
#ifdef FP_FAST_FMA
    count_windows<Step, true>(pass, first, end, out);
#else
    count_windows<Step, false>(pass, first, end, out);
#endif
}
#endif

bool parse() {
    _index = 0;
    return yyparse() == 0;
}

// Recognises the line in scan order and, failing that, reversed; true when a pass parsed, with
// `reversed` telling which.  The lexer then holds the widths of the pass that parsed.
bool read_line(const std::vector<double>& line, bool& reversed) {
    reversed = false;
    const std::size_t n = line.size();
    if (n < MIN_EDGES || n > MAX_EDGES || (n - FRAME_EDGES) % CHAR_ELEMENTS != 0) return false;
    const int k = static_cast<int>((n - FRAME_EDGES) / CHAR_ELEMENTS);
    const double* edges = line.data();
    Pass forward(edges, k);
    // A line that does not begin with a start character (a symbol read against the scan
    // direction begins with its stop) fails the forward parse within its first six elements,
    // whatever the rest holds.  So the first window is counted on its own first; without a start
    // character the forward pass is only made when the reverse pass fails its size test, the
    // one case in which what it leaves in the lexer is what the host finds there.
    std::uint8_t first_window[CHAR_ELEMENTS];
    forward.scales[0] = ean128::window_scale(edges[0], edges[CHAR_ELEMENTS], CHAR_MODULES);
    count<1>(forward, 0, 1, first_window);
    const bool starts = ean128::is_start_character(first_window);
    if (starts && measure<1>(forward)) {
        _bar_thicknesses.resize(forward.elements());
        std::memcpy(_bar_thicknesses.data(), first_window, CHAR_ELEMENTS);
        count<1>(forward, 1, forward.windows(), _bar_thicknesses.data() + CHAR_ELEMENTS);
        if (parse()) return true;
    }
    reversed = true;
    Pass backward(edges + (n - 1), k);
    if (measure<-1>(backward)) {
        _bar_thicknesses.resize(backward.elements());
        count<-1>(backward, 0, backward.windows(), _bar_thicknesses.data());
        return parse();
    }
    if (!starts && measure<1>(forward)) {
        _bar_thicknesses.resize(forward.elements());
        count<1>(forward, 0, forward.windows(), _bar_thicknesses.data());
        parse();
    }
    return false;
}

// How many leading characters of the decoded text the candidate keeps.  Verifying, a check
// character whose value does not hold keeps none, whatever it renders as; one that holds
// renders as long as the check text, so the text rule of do_checksum then takes its tail
// without throwing.
std::size_t kept_characters(BK1D_CHECKSUMFLAGS checksum_flags) {
    const bool verifying =
        checksum_flags == BK1D_CHECKSUM_VERIFY || checksum_flags == BK1D_CHECKSUM_VERIFY_STRIP;
    if (verifying && !ean128::decoded_check_holds()) return 0;
    return ean128::kept_length(decoded.first, decoded.second, checksum_flags);
}

// The smallest of the host's three quality flags (4 set, 0 clear), its four grades and the
// read's success (4 or 0).
int overall_grade(const bk1d_result& result) {
    const int grades[8] = {result.quality_pass_1 ? 4 : 0, result.quality_pass_2 ? 4 : 0,
                           result.quality_pass_3 ? 4 : 0, result.quality_grade_1,
                           result.quality_grade_2,        result.quality_grade_3,
                           result.quality_grade_4,        result.success ? 4 : 0};
    return *std::min_element(grades, grades + 8);
}

} // namespace

bool bk1d_ean128::decode(bk1d_result& result, BK1D_CHECKSUMFLAGS checksum_flags,
                         bool (*get_edges)(bk1d_result&, int), int get_edges_arg,
                         void (*on_decoded)(bk1d_result&)) const {
    bk1dldResetClock();
    static const std::string name = "ean128"; // made once: the same key for every call
    if (result.edges.empty()) {
        if (!get_edges) return false;
        get_edges(result, get_edges_arg);
    }
    bool reversed = false;
    result.success = read_line(result.edges, reversed);
    if (!result.success) return false;

    // The widths of the pass that succeeded are the lexer's input; the host's callback may bind
    // other widths to the lexer, so they are kept aside while it runs.
    static std::vector<char> pass_widths;
    const char* widths = reinterpret_cast<const char*>(_bar_thicknesses.data());
    if (on_decoded) {
        pass_widths.assign(widths, widths + _bar_thicknesses.size());
        on_decoded(result);
    }
    const double decode_time = bk1dldGetClock();
    const std::size_t kept = kept_characters(checksum_flags);
    if (on_decoded) result.overall_grade = overall_grade(result);
    if (result.success) {
        bk1d_candidate_result& entry = result.candidates[name];
        entry.reversed = kept != 0 && reversed;
        if (kept == decoded.first.size())
            entry.text = decoded.first; // a plain copy: cheaper than a copy of a part
        else
            entry.text.assign(decoded.first, 0, kept);
        ean128::assign_short(entry.check_text, decoded.second.data(), decoded.second.size());
        entry.score = 1.0;
        entry.decode_time = decode_time;
        if (on_decoded)
            entry.modules.swap(pass_widths);
        else
            entry.modules.assign(widths, widths + _bar_thicknesses.size());
    }
    return result.success;
}
