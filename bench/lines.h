// The fixed set of scan lines that every decoder benchmark reads: GS1-128 symbols of 2 to 41
// symbol characters (26 to 260 edge positions), in scan order and reversed, clean and with a
// small jitter on every edge.
#ifndef BENCH_LINES_H
#define BENCH_LINES_H

#include <string>
#include <vector>

namespace bench {

constexpr int MIN_EDGES = 26;     // start C, FNC1, check character, stop
constexpr int MAX_EDGES = 260;    // ... and 39 data characters
constexpr int EDGE_STEP = 6;      // one symbol character more
constexpr int LINES_PER_SET = 16; // different symbols, module sizes and offsets per set

enum class Direction { forward, reversed };
enum class Noise { clean, jitter };

struct Line {
    std::vector<double> edges;    // positions as the host hands them over, in scan order
    std::vector<char> modules;    // module widths in reading order: what a reader must find
    std::vector<int> zbar_widths; // integer widths (1/32 unit), quiet zone before and after
    double module = 0;            // units per module
};

// The lines of one set: LINES_PER_SET symbols of `edges` positions.  The same arguments give
// the same lines in every run.
const std::vector<Line>& line_set(int edges, Direction direction, Noise noise);

const char* name_of(Direction direction);
const char* name_of(Noise noise);

} // namespace bench

#endif
