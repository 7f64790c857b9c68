// The run's figures as ratios: collected from Google Benchmark's runs, printed as Markdown.
#include "report.h"

#include "lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace bench {

namespace {

// Keeps the figures of a benchmark run in one map, keyed by benchmark name, and turns them into
// tables and verdicts. RecordingReporter::ReportRuns fills the map while the benchmarks run, and
// the print functions look names up in it, so they have to be called afterwards. A name that did
// not run gives NaN, which passes through every ratio, is skipped by Range and is printed as a
// dash. Instruction counts and the allocation cases do not come from the map: the first are read
// from dump files, the second from count_decode_allocations().
struct Figures {
    double per_item = std::numeric_limits<double>::quiet_NaN();
    std::map<std::string, double> counters;
};

// A function-local static, so the reporter and the print functions share one map that is built on
// first use.
std::map<std::string, Figures>& runs() {
    static std::map<std::string, Figures> all;
    return all;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

double counter(const std::string& name, const std::string& which) {
    // find rather than operator[], so that asking for a benchmark that did not run adds no empty
    // entry.
    const auto run = runs().find(name);
    if (run == runs().end()) return NaN;
    const auto c = run->second.counters.find(which);
    return c == run->second.counters.end() ? NaN : c->second;
}

std::string fixed(double value, int decimals) {
    if (std::isnan(value)) return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Builds the key under which a run is stored, for example "ours/forward/clean/26". It has to match
// the registered benchmark name and the name in a callgrind dump letter for letter, or the lookup
// gives NaN.
std::string name(const char* who, Direction d, Noise n, int edges) {
    return std::string(who) + "/" + name_of(d) + "/" + name_of(n) + "/" + std::to_string(edges);
}

double ns(const std::string& run) {
    return seconds_per_item(run) * 1e9;
}

// Most, least and median of a series that skips what did not run.
struct Range {
    double low = NaN, high = NaN;
    // The edge counts at which the extremes were found; they stay 0 as long as no value was added.
    int at_low = 0, at_high = 0;
    std::vector<double> values;
    void add(double v, int edges) {
        // Skipping NaN here keeps a missing benchmark out of the extremes and the median.
        if (std::isnan(v)) return;
        values.push_back(v);
        // The isnan test lets the first value in, since a comparison with NaN is false. Because
        // the comparison is strict, the first of several equal values keeps its edge count.
        if (std::isnan(low) || v < low) low = v, at_low = edges;
        if (std::isnan(high) || v > high) high = v, at_high = edges;
    }
    double median() const {
        if (values.empty()) return NaN;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        // An odd count takes the middle value, an even one the mean of the middle two: 1, 2, 3, 4
        // gives (2 + 3) / 2 = 2.5. The early return above matters because n / 2 - 1 would wrap
        // around for n = 0.
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace

double seconds_per_item(const std::string& name) {
    const auto run = runs().find(name);
    return run == runs().end() ? NaN : run->second.per_item;
}

// Picks one figure per benchmark. With repetitions that is the "min" aggregate, and the single
// repetitions and other aggregates are dropped; without repetitions it is the plain run itself.
void RecordingReporter::ReportRuns(const std::vector<Run>& reports) {
    std::vector<Run> shown;
    for (const Run& run : reports) {
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        const bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
        // A failed run is shown but not recorded, so its figures stay missing in the summary
        // instead of entering a ratio.
        if (run.error_occurred) {
            shown.push_back(run);
            continue;
        }
        if (!single && !least) continue;
        // function_name is the bare registered name, without the suffixes the library adds for
        // options such as repetitions, so it equals the keys the print functions build.
        Figures& f = runs()[run.run_name.function_name];
        // In a "min" aggregate the library applies the statistic to every counter too, so "allocs"
        // and "read" are also the smallest of the repetitions.
        for (const auto& c : run.counters) f.counters[c.first] = c.second.value;
        const auto item = run.counters.find(PER_ITEM);
        if (item != run.counters.end()) f.per_item = item->second.value;
        shown.push_back(run);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

namespace {

double least(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

} // namespace

benchmark::internal::Benchmark* least_of_repetitions(benchmark::internal::Benchmark* b) {
    // The name "min" is what ReportRuns looks for. A benchmark that is repeated without this
    // statistic leaves no figure in the summary.
    return b->ComputeStatistics("min", least);
}

void count_items(benchmark::State& state, double items) {
    // The two flags together give time / (items * iterations), in seconds per item: 16 items, 1000
    // iterations and 0.008 s make 5e-7 s, which ns() turns into 500. Being a time, its minimum is
    // the fastest repetition.
    state.counters[PER_ITEM] = benchmark::Counter(
        items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void print_decoder_summary(std::ostream& out) {
    out << "\n## Decoder: ns per line and ratios\n\n";
    if (!have_zbar())
        out << "zbar was not found when this program was built (libzbar-dev): its columns stay "
               "empty.\n\n";
    // The goals: from 100 edges on (long lines), at the shortest line, and over all lines.
    constexpr int LONG_LINE = 100;
    // Declared outside the noise loop, so each range covers clean and jittered lines together and
    // a goal is judged on the worse of the two.
    Range zbar_over_ours_long, zbar_over_ours_short, floor_long, rev_over_fwd, steady;
    Range zbar_over_ours_fwd, zbar_over_ours_rev, ours_over_floor, zbar_read;
    for (Noise noise : {Noise::clean, Noise::jitter}) {
        out << "### " << (noise == Noise::clean ? "Clean lines" : "Lines with jitter") << "\n\n";
        out << "| edges | floor | ours fwd | ours rev | zbar fwd | zbar rev | zbar/ours fwd | "
               "zbar/ours rev | ours rev/fwd | ours/floor fwd | ours/floor rev |\n";
        out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
        for (int edges = MIN_EDGES; edges <= MAX_EDGES; edges += EDGE_STEP) {
            const Direction F = Direction::forward, R = Direction::reversed;
            const double floor_f = ns(name("floor", F, noise, edges));
            const double floor_r = ns(name("floor", R, noise, edges));
            const double ours_f = ns(name("ours", F, noise, edges));
            const double ours_r = ns(name("ours", R, noise, edges));
            const double zbar_f = ns(name("zbar", F, noise, edges));
            const double zbar_r = ns(name("zbar", R, noise, edges));
            // Lengths run 26, 32, 38 and so on, so the first one that counts as long is 104.
            if (edges >= LONG_LINE) {
                zbar_over_ours_long.add(zbar_f / ours_f, edges);
                floor_long.add(ours_f / floor_f, edges);
            }
            // Gets one value per noise kind, so the median of this goal is the mean of the two.
            if (edges == MIN_EDGES) zbar_over_ours_short.add(zbar_f / ours_f, edges);
            rev_over_fwd.add(ours_r / ours_f, edges);
            steady.add(counter(name("ours", F, noise, edges), "allocs"), edges);
            steady.add(counter(name("ours", R, noise, edges), "allocs"), edges);
            zbar_over_ours_fwd.add(zbar_f / ours_f, edges);
            zbar_over_ours_rev.add(zbar_r / ours_r, edges);
            ours_over_floor.add(ours_f / floor_f, edges);
            // The counter is taken as a share of the lines and is multiplied by 100 where it is
            // printed.
            zbar_read.add(counter(name("zbar", F, noise, edges), "read"), edges);
            zbar_read.add(counter(name("zbar", R, noise, edges), "read"), edges);
            out << "| " << edges << " | " << fixed(floor_f, 1) << " | " << fixed(ours_f, 1) << " | "
                << fixed(ours_r, 1) << " | " << fixed(zbar_f, 0) << " | " << fixed(zbar_r, 0)
                << " | " << fixed(zbar_f / ours_f, 1) << " | " << fixed(zbar_r / ours_r, 1) << " | "
                << fixed(ours_r / ours_f, 2) << " | " << fixed(ours_f / floor_f, 2) << " | "
                << fixed(ours_r / floor_r, 2) << " |\n";
        }
        out << "\n";
    }
    out << "### Goals (clean lines and lines with jitter)\n\n";
    out << "| goal | worst | median | best | |\n|---|---|---|---|---|\n";
    // A goal's row: worst, median and best of the ratio over its lines, and the verdict.
    const auto goal = [&out](const char* what, const Range& r, bool at_least, double limit,
                             int decimals) {
        // at_least tells which end of the range is the bad one. For "at most 2.0" the worst is the
        // highest ratio, so a range of 1.4 to 2.1 is MISSED although its best is well within the
        // limit.
        const double worst = at_least ? r.low : r.high, best = at_least ? r.high : r.low;
        const int worst_at = at_least ? r.at_low : r.at_high;
        const int best_at = at_least ? r.at_high : r.at_low;
        out << "| " << what << " | " << fixed(worst, decimals) << " (" << worst_at << " edges) | "
            << fixed(r.median(), decimals) << " | " << fixed(best, decimals) << " (" << best_at
            << " edges) | "
            << (std::isnan(worst) ? "not measured"
                                  : verdict(at_least ? worst >= limit : worst <= limit))
            << " |\n";
    };
    goal("zbar/ours at least 7, forward lines of 100 edges and more", zbar_over_ours_long, true, 7,
         1);
    goal("zbar/ours at least 4, forward lines of 26 edges", zbar_over_ours_short, true, 4, 1);
    goal("ours/floor at most 2.0, forward lines of 100 edges and more", floor_long, false, 2.0, 2);
    goal("ours reversed/forward at most 1.3", rev_over_fwd, false, 1.3, 2);
    // With a limit of 0, a single set whose allocation figure is above zero misses the goal.
    goal("allocations per decode in the timed loops (result reused): none", steady, false, 0, 2);
    out << "\nThe decode clock that every decode must start and read (StartTimer + ElapsedTime): "
        << fixed(seconds_per_item("clock/start_and_read") * 1e9, 1) << " ns.\n";
    out << "\nOver all lengths: zbar/ours on forward lines " << fixed(zbar_over_ours_fwd.low, 1)
        << " to " << fixed(zbar_over_ours_fwd.high, 1) << ", on reversed lines "
        << fixed(zbar_over_ours_rev.low, 1) << " to " << fixed(zbar_over_ours_rev.high, 1)
        << "; ours/floor on forward lines " << fixed(ours_over_floor.low, 2) << " to "
        << fixed(ours_over_floor.high, 2)
        << ".  Lines that zbar read: " << fixed(100 * zbar_read.low, 0) << "% to "
        << fixed(100 * zbar_read.high, 0)
        << "% per set (ours: every line, checked before timing).\n";
}

void print_instruction_summary(std::ostream& out, const std::string& folder) {
    // Each dump names its set and decodes in the trigger line and ends with the total count.
    std::map<std::string, double> per_line;
    std::error_code error;
    // With the error code, a folder that cannot be opened yields no files instead of an exception,
    // and the message for an empty map is printed below.
    for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(file.path());
        const std::string trigger = "desc: Trigger: Client Request: ", totals = "totals: ";
        std::string line, what;
        double decodes = NaN;
        while (std::getline(in, line)) {
            if (line.compare(0, trigger.size(), trigger) == 0) {
                what = line.substr(trigger.size());
                const std::size_t at = what.find(" decodes=");
                // A dump whose trigger line has no decode count cannot be scaled to one line, so
                // the rest of the file is skipped.
                if (at == std::string::npos) break;
                decodes = std::stod(what.substr(at + 9));
                // Cuts the decode count off, which leaves the bare set name that count() looks up.
                what.resize(at);
            } else if (line.compare(0, totals.size(), totals) == 0 && !what.empty()) {
                // A trigger "ours/forward/clean/26 decodes=64" with a total of 640000 gives 10000
                // instructions per line. stod stops after the first number, so further event
                // totals on the line are ignored. The trigger has to come before the totals;
                // without one, what is empty and the file adds nothing.
                per_line[what] = std::stod(line.substr(totals.size())) / decodes;
            }
        }
    }
    // Only clean sets are looked up, and a set without a dump gives NaN and so a dash in the
    // table.
    const auto count = [&](const char* who, Direction d, int edges) {
        const auto found = per_line.find(name(who, d, Noise::clean, edges));
        return found == per_line.end() ? NaN : found->second;
    };
    out << "\n## Decoder: instructions per line (callgrind), clean lines\n\n";
    if (per_line.empty()) {
        out << "No instruction counts in " << folder << ".\n";
        return;
    }
    out << "| edges | floor | ours fwd | ours rev | zbar fwd | zbar rev | zbar/ours fwd | "
           "zbar/ours rev | ours rev/fwd | ours/floor fwd |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    Range zbar_over_ours, ours_over_floor;
    for (int edges = MIN_EDGES; edges <= MAX_EDGES; edges += EDGE_STEP) {
        const Direction F = Direction::forward, R = Direction::reversed;
        const double floor_f = count("floor", F, edges), ours_f = count("ours", F, edges),
                     ours_r = count("ours", R, edges), zbar_f = count("zbar", F, edges),
                     zbar_r = count("zbar", R, edges);
        // Both ranges take forward lines only; the reversed ratios appear in the table alone.
        zbar_over_ours.add(zbar_f / ours_f, edges);
        ours_over_floor.add(ours_f / floor_f, edges);
        out << "| " << edges << " | " << fixed(floor_f, 0) << " | " << fixed(ours_f, 0) << " | "
            << fixed(ours_r, 0) << " | " << fixed(zbar_f, 0) << " | " << fixed(zbar_r, 0) << " | "
            << fixed(zbar_f / ours_f, 1) << " | " << fixed(zbar_r / ours_r, 1) << " | "
            << fixed(ours_r / ours_f, 2) << " | " << fixed(ours_f / floor_f, 2) << " |\n";
    }
    out << "\nzbar/ours on forward lines: " << fixed(zbar_over_ours.low, 1) << " ("
        << zbar_over_ours.at_low << " edges) to " << fixed(zbar_over_ours.high, 1) << " ("
        << zbar_over_ours.at_high << " edges); ours/floor: " << fixed(ours_over_floor.low, 2)
        << " to " << fixed(ours_over_floor.high, 2) << ".\n";
}

void print_allocation_summary(std::ostream& out) {
    out << "\n## Allocations per decode\n\n";
    out << "| case | most in one decode | allowed | |\n|---|---:|---:|---|\n";
    for (const AllocationCase& row : count_decode_allocations())
        out << "| " << row.what << " | " << row.most << " | " << row.allowed << " | "
            << (row.most <= row.allowed ? "within" : "OVER") << " |\n";
    // Gathers the same "allocs" counters as the decoder summary, over all lengths, directions and
    // noise kinds, here to print their spread without a verdict.
    Range steady;
    for (int edges = MIN_EDGES; edges <= MAX_EDGES; edges += EDGE_STEP)
        for (Direction d : {Direction::forward, Direction::reversed})
            for (Noise n : {Noise::clean, Noise::jitter})
                steady.add(counter(name("ours", d, n, edges), "allocs"), edges);
    out << "\nIn the timed loops (one result record reused, only the edges replaced): "
        << fixed(steady.low, 2) << " to " << fixed(steady.high, 2) << " allocations per decode.\n";
}

void print_device_summary(std::ostream& out) {
    out << "\n## Grab: µs per DEV_Grab, frame fill off\n\n";
    out << "| mode | 640 × 480 | 4096 × 4096 | 4096² / 640×480 |\n|---|---:|---:|---:|\n";
    for (const char* mode : {"snap_and_wait", "double_buffered"}) {
        const double small = seconds_per_item(std::string("grab/") + mode + "/640x480") * 1e6;
        const double large = seconds_per_item(std::string("grab/") + mode + "/4096x4096") * 1e6;
        // The last column shows how the cost grows with the picture. 4096 × 4096 has about 54.6
        // times the pixels of 640 × 480, so a ratio near 1 means the time hardly depends on the
        // size.
        out << "| " << mode << " | " << fixed(small, 2) << " | " << fixed(large, 2) << " | "
            << fixed(large / small, 2) << " |\n";
    }
    out << "\n## Settings round trip: µs per call\n\n";
    const double open_close = seconds_per_item("settings/open_close") * 1e6;
    const double read_write = seconds_per_item("settings/read_write") * 1e6;
    out << "| what | µs |\n|---|---:|\n";
    out << "| DEV_Open + DEV_Close, existing settings file | " << fixed(open_close, 1) << " |\n";
    out << "| prop_read_from_file + prop_write_to_file | " << fixed(read_write, 1) << " |\n";
    out << "| prop_read_from_file alone | " << fixed(seconds_per_item("settings/read") * 1e6, 1)
        << " |\n";
    out << "| prop_write_to_file alone | " << fixed(seconds_per_item("settings/write") * 1e6, 1)
        << " |\n";
    // Sets the measured read-and-write pair against a whole open and close: 30 µs against 120 µs
    // gives 25%. The two come from separate benchmarks, so this is a comparison and not a
    // breakdown of one call.
    out << "\nThe file's read and write are " << fixed(100 * read_write / open_close, 0)
        << "% of an open and close.\n";
}

} // namespace bench
