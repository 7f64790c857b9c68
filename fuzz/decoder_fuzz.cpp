// Fuzz target: any bytes as the edge list of one scan line for the EAN-128 decoder, either as
// raw doubles or as small signed element widths scaled to positions, with any check-character
// flags, with or without the host's callbacks.
//
// Input: byte 0 chooses the form and the call (bit 0: widths instead of doubles; bits 1-2: the
// check-character flags 0, 1, 2 or 3; bit 3: an on_decoded callback; bit 4: the edges come
// through get_edges).  Widths: byte 1 sets the module size (1 + byte / 16 units), every later
// byte is one element's width in modules as a signed 8-bit number.  Doubles: the bytes after
// byte 0, eight at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bk1d_ean128.h"
#include "bk1d_interface.h"

namespace {

decoder_1d_interface* decoder = nullptr;
std::vector<double> supplied; // what get_edges hands over

bool give_edges(bk1d_result& result, int arg) {
    if (arg != 17) std::abort(); // the argument reaches the callback unchanged
    result.edges = supplied;
    return true;
}

void grade(bk1d_result& result) {
    result.quality_pass_1 = result.quality_pass_2 = result.quality_pass_3 = true;
    result.quality_grade_1 = 3;
    result.quality_grade_2 = result.quality_grade_3 = result.quality_grade_4 = 4;
}

std::vector<double> edges_of(const uint8_t* data, size_t size, bool widths) {
    std::vector<double> edges;
    if (widths) {
        if (size < 1) return edges;
        const double module = 1.0 + data[0] / 16.0;
        double position = 100.0;
        edges.push_back(position);
        for (size_t i = 1; i < size; ++i) {
            position += static_cast<int8_t>(data[i]) * module;
            edges.push_back(position);
        }
    } else {
        for (size_t i = 0; i + sizeof(double) <= size; i += sizeof(double)) {
            double value;
            std::memcpy(&value, data + i, sizeof value);
            edges.push_back(value);
        }
    }
    return edges;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    decoder = new_server_interface(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    static const BK1D_CHECKSUMFLAGS flag_values[] = {BK1D_CHECKSUM_IGNORE, BK1D_CHECKSUM_VERIFY,
                                                     BK1D_CHECKSUM_VERIFY_STRIP,
                                                     static_cast<BK1D_CHECKSUMFLAGS>(3)};
    const BK1D_CHECKSUMFLAGS flags = flag_values[(mode >> 1) & 3];
    const bool with_grading = (mode & 8) != 0;
    const bool through_callback = (mode & 16) != 0;

    const std::vector<double> edges = edges_of(data + 1, size - 1, (mode & 1) != 0);
    bk1d_result result;
    if (through_callback)
        supplied = edges;
    else
        result.edges = edges;

    // Nothing is thrown: callbacks that throw are not used, and a wrong check character is an
    // empty text, never an exception.
    const bool read = decoder->decode(result, flags, through_callback ? give_edges : nullptr, 17,
                                      with_grading ? grade : nullptr);

    // The decoder never changes the edge list (compared as bytes: a NaN equals no number).
    if (result.edges.size() != edges.size() ||
        (!edges.empty() &&
         std::memcmp(result.edges.data(), edges.data(), edges.size() * sizeof(double)) != 0))
        std::abort();
    if (read != result.success) std::abort();
    if (!read) {
        if (!result.candidates.empty()) std::abort();
        return 0;
    }
    // A read line has 14 + 6k positions; the candidate's modules are its 13 + 6k widths.
    const size_t n = edges.size();
    if (n < 20 || (n - 14) % 6 != 0) std::abort();
    auto found = result.candidates.find("ean128");
    if (found == result.candidates.end() || result.candidates.size() != 1) std::abort();
    const bk1d_candidate_result& candidate = found->second;
    if (candidate.modules.size() != n - 1) std::abort();
    // The symbol starts with an element of 0 to 4 modules (the recogniser reads 0 as 1); behind
    // a complete stop an element wider than 4 ends the input, and what follows it is not read.
    const unsigned char first_width = static_cast<unsigned char>(candidate.modules[0]);
    if (first_width > 4) std::abort();
    if (candidate.text.empty() && candidate.reversed) std::abort();
    if (flags == BK1D_CHECKSUM_IGNORE && candidate.text != decoded.first) std::abort();
    if (with_grading && result.overall_grade != 3) std::abort();
    return 0;
}
