// Decoder throughput and instructions per line: our plug-in, zbar's width-stream decoder and a
// floor loop on the same lines; and the allocations of one decode.
#include "alloc_counter.h"
#include "bk1d_interface.h"
#include "kw_base.h"
#include "lines.h"
#include "readers.h"
#include "report.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#ifdef KW_HAVE_ZBAR
#include <zbar.h>
#endif
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KW_HAVE_CALLGRIND 1
#endif

namespace bench {

namespace {

void ours(benchmark::State& state, int edges, Direction direction, Noise noise) {
    const std::vector<Line>& lines = line_set(edges, direction, noise);
    std::string why;
    if (!reads_all(lines, direction, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    // The first pass makes the result's "ean128" entry and grows its storage; what the timed
    // passes allocate after it is what a host pays per line.
    bk1d_result result;
    ours_pass(lines, result);
    long read = 0;
    const std::size_t before = allocations();
    for (auto _ : state) read += ours_pass(lines, result);
    const double decodes = static_cast<double>(state.iterations()) * lines.size();
    state.counters["allocs"] = static_cast<double>(allocations() - before) / decodes;
    state.counters["read"] = read / decodes;
    count_items(state, static_cast<double>(lines.size()));
}

// The least any reader must do: take the edges over and turn every character window into
// module counts.  No pattern is looked at.
struct Floor {
    std::vector<double> copy;
    std::vector<std::uint8_t> modules;
    Floor() {
        copy.reserve(MAX_EDGES);
        modules.reserve(MAX_EDGES);
    }

    void pass(const std::vector<Line>& lines) {
        for (const Line& line : lines) {
            copy.assign(line.edges.begin(), line.edges.end());
            const std::size_t n = copy.size();
            modules.resize(n - 1);
            std::uint8_t* out = modules.data();
            for (std::size_t first = 0; first + 1 < n; first += 6) {
                const std::size_t count = n - 1 - first == 7 ? 7 : 6;
                const double scale = (count == 7 ? 13 : 11) / (copy[first + count] - copy[first]);
                for (std::size_t i = first; i < first + count; ++i)
                    *out++ = static_cast<std::uint8_t>(
                        static_cast<int>((copy[i + 1] - copy[i]) * scale + 0.5));
                if (count == 7) break;
            }
            benchmark::DoNotOptimize(modules.data());
            benchmark::ClobberMemory();
        }
    }
};

void floor_loop(benchmark::State& state, int edges, Direction direction, Noise noise) {
    const std::vector<Line>& lines = line_set(edges, direction, noise);
    Floor floor;
    for (auto _ : state) floor.pass(lines);
    count_items(state, static_cast<double>(lines.size()));
}

// The decode clock that every decode starts and reads: two reads of the system's clock, which
// no faster decoder can leave out.
void clock_pair(benchmark::State& state) {
    struct timeval stamp;
    for (auto _ : state) {
        StartTimer(&stamp);
        benchmark::DoNotOptimize(ElapsedTime(&stamp, 0));
    }
    count_items(state, 1);
}

#ifdef KW_HAVE_ZBAR
// zbar's width-stream decoder, Code 128 alone, fed the integer widths of each line.
struct Zbar {
    zbar::zbar_decoder_t* const dec = zbar::zbar_decoder_create();
    Zbar() {
        zbar::zbar_decoder_set_config(dec, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
        zbar::zbar_decoder_set_config(dec, zbar::ZBAR_CODE128, zbar::ZBAR_CFG_ENABLE, 1);
    }
    ~Zbar() { zbar::zbar_decoder_destroy(dec); }
    Zbar(const Zbar&) = delete;
    Zbar& operator=(const Zbar&) = delete;

    // Returns the lines read.
    long pass(const std::vector<Line>& lines) {
        long read = 0;
        for (const Line& line : lines) {
            zbar::zbar_decoder_new_scan(dec);
            for (int w : line.zbar_widths)
                if (zbar::zbar_decode_width(dec, static_cast<unsigned>(w)) == zbar::ZBAR_CODE128)
                    ++read;
        }
        return read;
    }
};

void zbar_loop(benchmark::State& state, int edges, Direction direction, Noise noise) {
    const std::vector<Line>& lines = line_set(edges, direction, noise);
    Zbar zbar;
    long read = 0;
    for (auto _ : state) read += zbar.pass(lines);
    const double decodes = static_cast<double>(state.iterations()) * lines.size();
    state.counters["read"] = read / decodes;
    count_items(state, static_cast<double>(lines.size()));
}
#endif

} // namespace

bool have_zbar() {
#ifdef KW_HAVE_ZBAR
    return true;
#else
    return false;
#endif
}

void register_decoder_benchmarks() {
    least_of_repetitions(benchmark::RegisterBenchmark("clock/start_and_read", clock_pair));
    for (int edges = MIN_EDGES; edges <= MAX_EDGES; edges += EDGE_STEP) {
        for (Direction direction : {Direction::forward, Direction::reversed}) {
            for (Noise noise : {Noise::clean, Noise::jitter}) {
                const std::string tail = std::string("/") + name_of(direction) + "/" +
                                         name_of(noise) + "/" + std::to_string(edges);
                least_of_repetitions(benchmark::RegisterBenchmark(
                    ("floor" + tail).c_str(), floor_loop, edges, direction, noise));
                least_of_repetitions(benchmark::RegisterBenchmark(("ours" + tail).c_str(), ours,
                                                                  edges, direction, noise));
#ifdef KW_HAVE_ZBAR
                least_of_repetitions(benchmark::RegisterBenchmark(
                    ("zbar" + tail).c_str(), zbar_loop, edges, direction, noise));
#endif
            }
        }
    }
}

bool count_instructions(std::ostream& log, int rounds) {
#ifdef KW_HAVE_CALLGRIND
    if (!RUNNING_ON_VALGRIND) {
        log << "--count-instructions: run this under valgrind --tool=callgrind\n";
        return false;
    }
    // Each reader's passes over one line set between a reset of the counts and a dump named
    // after the set; the first pass, before the reset, binds the libraries' symbols and fills
    // what the readers keep, as in the timed loops.
    const auto counted = [&](const std::string& what, std::size_t lines, auto&& pass) {
        pass();
        CALLGRIND_ZERO_STATS;
        for (int r = 0; r < rounds; ++r) pass();
        const std::string name = what + " decodes=" + std::to_string(rounds * lines);
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    };
    for (int edges = MIN_EDGES; edges <= MAX_EDGES; edges += EDGE_STEP) {
        for (Direction direction : {Direction::forward, Direction::reversed}) {
            const Noise noise = Noise::clean;
            const std::vector<Line>& lines = line_set(edges, direction, noise);
            std::string why;
            if (!reads_all(lines, direction, why)) {
                log << why << "\n";
                return false;
            }
            const std::string tail = std::string("/") + name_of(direction) + "/" + name_of(noise) +
                                     "/" + std::to_string(edges);
            Floor floor;
            counted("floor" + tail, lines.size(), [&] { floor.pass(lines); });
            bk1d_result result;
            counted("ours" + tail, lines.size(), [&] { ours_pass(lines, result); });
#ifdef KW_HAVE_ZBAR
            Zbar zbar;
            counted("zbar" + tail, lines.size(), [&] { zbar.pass(lines); });
#endif
        }
    }
    return true;
#else
    (void)rounds;
    log << "--count-instructions: built without valgrind's header valgrind/callgrind.h\n";
    return false;
#endif
}

std::vector<AllocationCase> count_decode_allocations() {
    // Allowed: the edge copy, a second one for the reverse pass, the module-width sequence,
    // the candidate's three buffers (text, check text, modules), the grading vector when there
    // is a callback, and the map's node when the result holds no "ean128" entry yet.
    struct Case {
        const char* what;
        Direction direction;
        bool fresh;   // a new result record for every line
        bool grading; // a callback that grades
        bool broken;  // a line that no pass reads
    };
    static const Case cases[] = {
        {"forward, new result, no callback", Direction::forward, true, false, false},
        {"forward, new result, grading", Direction::forward, true, true, false},
        {"forward, reused result, grading", Direction::forward, false, true, false},
        {"reversed, new result, grading", Direction::reversed, true, true, false},
        {"reversed, reused result, grading", Direction::reversed, false, true, false},
        {"unreadable line, reused result, grading", Direction::forward, false, true, true},
    };
    std::vector<AllocationCase> rows;
    for (const Case& c : cases) {
        AllocationCase row;
        row.what = c.what;
        const bool reverse_pass = c.direction == Direction::reversed || c.broken;
        row.allowed = 1 + (reverse_pass ? 1 : 0) + 1 + (c.broken ? 0 : 3 + (c.grading ? 1 : 0)) +
                      (c.fresh && !c.broken ? 1 : 0);
        bk1d_result reused; // holds its "ean128" entry before the first counted decode
        reused.edges = line_set(MIN_EDGES, Direction::forward, Noise::clean)[0].edges;
        decoder()->decode(reused, BK1D_CHECKSUM_VERIFY, nullptr, 0, nullptr);
        for (int edges = MIN_EDGES; edges <= MAX_EDGES; edges += EDGE_STEP) {
            for (Noise noise : {Noise::clean, Noise::jitter}) {
                for (const Line& line : line_set(edges, c.direction, noise)) {
                    bk1d_result fresh;
                    bk1d_result& result = c.fresh ? fresh : reused;
                    result.edges = line.edges;
                    // Unreadable: the first element spans most of the start character.
                    if (c.broken)
                        result.edges[1] =
                            result.edges[0] + 0.9 * (result.edges[6] - result.edges[0]);
                    const std::size_t before = allocations();
                    decoder()->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0,
                                      c.grading ? grade : nullptr);
                    const long made = static_cast<long>(allocations() - before);
                    if (made > row.most) row.most = made;
                }
            }
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace bench
