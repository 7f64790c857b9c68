// The benchmark program: decoder against zbar and a floor loop, allocations per decode, grab
// overhead and the settings round trip; Google Benchmark's table, then the summary.
#include "report.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    // Each benchmark is timed seven times for a short while, the seven repetitions of all
    // benchmarks shuffled together, and the summary takes the fastest of each: on a shared
    // machine that is the repetition least disturbed, and the three readers of one line set
    // are measured under the same conditions.  The caller's arguments come later and win.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_min_time=0.015"),
                            const_cast<char*>("--benchmark_repetitions=7"),
                            const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    // Settings files go into a folder of their own.
    char folder[] = "/tmp/kwbench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::cerr << "cannot make a working folder\n";
        return 1;
    }
    std::cout << (bench::have_zbar() ? "zbar: built in\n"
                                     : "zbar: not found at build time (libzbar-dev); the "
                                       "decoder runs without the comparison\n");

    bench::register_decoder_benchmarks();
    bench::register_device_benchmarks();
    // Counters as name=value on each line: the benchmarks do not all have the same ones.
    bench::RecordingReporter reporter(isatty(1) ? benchmark::ConsoleReporter::OO_Color
                                                : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bench::print_decoder_summary(std::cout);
    bench::print_allocation_summary(std::cout);
    bench::print_device_summary(std::cout);

    if (chdir("/") == 0) std::system((std::string("rm -rf '") + folder + "'").c_str());
    return 0;
}
