// What the benchmark program shows beyond Google Benchmark's own table: the figures of each
// run as ratios, the allocation counts and the goals met or missed.
#ifndef BENCH_REPORT_H
#define BENCH_REPORT_H

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

// Name of the counter that holds seconds per line (per call for the device benchmarks).
constexpr const char* PER_ITEM = "per_item";

// Seconds per item of a finished benchmark, NaN when it did not run.
double seconds_per_item(const std::string& name);

// Google Benchmark's console lines, one per benchmark (the least of its repetitions),
// remembering each benchmark's seconds per item.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    explicit RecordingReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& reports) override;
};

// Adds the least of the repetitions to the benchmark's statistics: on a shared machine the
// fastest repetition is the one least disturbed by others.
benchmark::internal::Benchmark* least_of_repetitions(benchmark::internal::Benchmark* b);

// Sets the counter that the summary reads: `items` items per iteration.
void count_items(benchmark::State& state, double items);

// Figures of the decoder, allocation, grab and settings benchmarks as Markdown tables.
void print_decoder_summary(std::ostream& out);
void print_allocation_summary(std::ostream& out);
void print_device_summary(std::ostream& out);

// Instructions per line, counted rather than timed, so that they hold on any machine: every
// reader runs `rounds` times over each clean line set, and callgrind dumps the instructions of
// those rounds under the set's name with the number of decodes ("ours/forward/clean/26
// decodes=64").  False, with the reason on `log`, when not run under callgrind.
bool count_instructions(std::ostream& log, int rounds);
// The instructions per line that callgrind's dumps of count_instructions in `folder` hold, as
// a Markdown table.
void print_instruction_summary(std::ostream& out, const std::string& folder);

// Set up by the benchmark files.
void register_decoder_benchmarks();
void register_device_benchmarks();
// Whether zbar was built in.
bool have_zbar();

// One row of the allocation table.
struct AllocationCase {
    std::string what;
    long most = 0;    // most allocations of one decode over the lines tried
    long allowed = 0; // what the decode driver may allocate in that case
};
std::vector<AllocationCase> count_decode_allocations();

} // namespace bench

#endif
