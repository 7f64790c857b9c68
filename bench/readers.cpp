// Our decoder as the benchmarks drive it.
#include "readers.h"

namespace bench {

// Drives one shared decoder object, made on the first call of decoder() and never deleted here.
// reads_all compares each decoded line with the modules and direction it was drawn from, while
// ours_pass compares nothing and only sums what decode returns.
decoder_1d_interface* decoder() {
    static decoder_1d_interface* const object = new_server_interface(0);
    return object;
}

void grade(bk1d_result& result) {
    result.quality_pass_1 = result.quality_pass_2 = result.quality_pass_3 = true;
    result.quality_grade_1 = result.quality_grade_2 = 4;
    result.quality_grade_3 = result.quality_grade_4 = 3;
}

bool reads_all(const std::vector<Line>& lines, Direction direction, std::string& why) {
    bk1d_result result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        result.edges = lines[i].edges;
        const bool read = decoder()->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0, grade);
        const bk1d_candidate_result& c = result.candidates["ean128"];
        if (!read || c.text.empty() || c.modules != lines[i].modules ||
            c.reversed != (direction == Direction::reversed)) {
            // The first line that fails ends the check, so why describes that line alone and is
            // left untouched when the whole set passes.
            why = "line " + std::to_string(i) + " is not read back (read " + std::to_string(read) +
                  ", text \"" + c.text + "\", reversed " + std::to_string(c.reversed) +
                  ", modules " + std::to_string(c.modules == lines[i].modules) + ")";
            return false;
        }
    }
    return true;
}

long ours_pass(const std::vector<Line>& lines, bk1d_result& result) {
    long read = 0;
    for (const Line& line : lines) {
        // assign refills the same vector, so its storage is reused once it has held the longest
        // line.
        result.edges.assign(line.edges.begin(), line.edges.end());
        read += decoder()->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0, grade);
    }
    return read;
}

} // namespace bench
