// Reads one clean line set a given number of times and does nothing else, so that a counter of
// every instruction the process executes (qemu's execution log on the camera's ABI, where no
// callgrind runs) gives our decoder's instructions per line as the difference of two runs.
//   kw_decode_count EDGES forward|reversed ROUNDS
// prints the lines of the set; exits 1 when the set is not read back as it should be.
#include "lines.h"
#include "readers.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: kw_decode_count EDGES forward|reversed ROUNDS\n";
        return 2;
    }
    const int edges = std::atoi(argv[1]), rounds = std::atoi(argv[3]);
    const std::string way = argv[2];
    if (edges < bench::MIN_EDGES || edges > bench::MAX_EDGES ||
        (edges - bench::MIN_EDGES) % bench::EDGE_STEP != 0 ||
        (way != "forward" && way != "reversed") || rounds < 0) {
        std::cerr << "kw_decode_count: no such line set\n";
        return 2;
    }
    const bench::Direction direction =
        way == "forward" ? bench::Direction::forward : bench::Direction::reversed;
    const std::vector<bench::Line>& lines = bench::line_set(edges, direction, bench::Noise::clean);
    std::string why;
    if (!bench::reads_all(lines, direction, why)) {
        std::cerr << "kw_decode_count: " << why << "\n";
        return 1;
    }
    // The first pass makes the result's entry and grows its storage, as in the timed loops;
    // it runs whatever the rounds, so that it cancels out of the difference.
    bk1d_result result;
    bench::ours_pass(lines, result);
    for (int r = 0; r < rounds; ++r) bench::ours_pass(lines, result);
    std::cout << lines.size() << "\n";
    return 0;
}
