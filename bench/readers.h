// Our decoder as the benchmarks drive it, shared by the timed runs, the instruction counts and
// the counting program for the camera's ABI.
#ifndef BENCH_READERS_H
#define BENCH_READERS_H

#include "bk1d_interface.h"
#include "lines.h"

#include <string>
#include <vector>

namespace bench {

// The plug-in object that every benchmark uses, from new_server_interface(0).
decoder_1d_interface* decoder();

// What a host does in its grading callback.
void grade(bk1d_result& result);

// Whether our decoder reads every line of the set as it should; `why` tells which did not.
bool reads_all(const std::vector<Line>& lines, Direction direction, std::string& why);

// One pass of our decoder over the lines, as a host reads them: one result record for all
// lines, only its edges replaced per line (that copy is part of the cost), check flag
// BK1D_CHECKSUM_VERIFY, grading callback.  Returns the lines read.
long ours_pass(const std::vector<Line>& lines, bk1d_result& result);

} // namespace bench

#endif
