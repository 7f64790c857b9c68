// The benchmark program: decoder against zbar and a floor loop, allocations per decode, grab
// overhead and the settings round trip; Google Benchmark's table, then the summary.
//   kw_bench [--instructions=FOLDER] [Google Benchmark's options]
//       FOLDER holds the callgrind dumps of a counting run, shown in the summary
//   valgrind --tool=callgrind --callgrind-out-file=FOLDER/callgrind.out kw_bench
//       --count-instructions[=ROUNDS]
//       the counting run: every reader over every clean line set, nothing timed
#include "report.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const std::string count_option = "--count-instructions", folder_option = "--instructions=";
    std::string instructions;
    std::vector<char*> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == count_option || arg.rfind(count_option + "=", 0) == 0) {
            const int rounds =
                arg == count_option ? 4 : std::atoi(arg.c_str() + count_option.size() + 1);
            return bench::count_instructions(std::cerr, rounds > 0 ? rounds : 1) ? 0 : 1;
        }
        if (arg.rfind(folder_option, 0) == 0)
            instructions = std::filesystem::absolute(arg.substr(folder_option.size()));
        else
            rest.push_back(argv[i]);
    }
    // Each benchmark is timed seven times for a short while, the seven repetitions of all
    // benchmarks shuffled together, and the summary takes the fastest of each: on a shared
    // machine that is the repetition least disturbed, and the three readers of one line set
    // are measured under the same conditions.  The caller's arguments come later and win.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_min_time=0.015"),
                            const_cast<char*>("--benchmark_repetitions=7"),
                            const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    args.insert(args.end(), rest.begin(), rest.end());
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
    if (!instructions.empty()) bench::print_instruction_summary(std::cout, instructions);
    bench::print_allocation_summary(std::cout);
    bench::print_device_summary(std::cout);

    if (chdir("/") == 0) std::system((std::string("rm -rf '") + folder + "'").c_str());
    return 0;
}
