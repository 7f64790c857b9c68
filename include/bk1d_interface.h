// One-dimensional decoder plug-in interface: decoder object, result record and flags.
#ifndef BK1D_INTERFACE_H
#define BK1D_INTERFACE_H

#include <map>
#include <string>
#include <vector>

// How the check character is handled; any other value behaves like BK1D_CHECKSUM_IGNORE.
enum BK1D_CHECKSUMFLAGS : int {
    BK1D_CHECKSUM_IGNORE = 0,      // text returned unchanged, check character included
    BK1D_CHECKSUM_VERIFY = 1,      // verified; kept at the end of the text, empty text if wrong
    BK1D_CHECKSUM_VERIFY_STRIP = 2 // verified and removed; empty text if wrong
};

// What one decoder read from a scan line.
class bk1d_candidate_result {
public:
    std::string text;       // decoded text after check handling; empty when the check failed
    std::string check_text; // expected check text of the read
    double score = 1.0;
    double decode_time = 0.0;  // decode clock when the candidate was made
    std::vector<char> modules; // module widths of the pass that succeeded, in reading order
    bool reversed = false;     // the symbol lay against the scan direction

    bk1d_candidate_result() = default;
    bk1d_candidate_result(const bk1d_candidate_result& other) {
        if (&other != this) *this = other;
    }
    bk1d_candidate_result& operator=(const bk1d_candidate_result& other) {
        if (&other != this) {
            text = other.text;
            check_text = other.check_text;
            score = other.score;
            decode_time = other.decode_time;
            modules = other.modules;
            reversed = other.reversed;
        }
        return *this;
    }
    virtual ~bk1d_candidate_result() {}
};

// The host's result record for one scan line.
struct bk1d_result {
    int scan_line = -1;        // host: the image row the edges were measured on
    double threshold = 0.0;    // host: grey level that separated bars from spaces
    std::vector<double> edges; // edge positions in scan order; never changed by a decoder
    std::map<std::string, bk1d_candidate_result> candidates; // by decoder name
    std::string source;                                      // host: where the line came from
    bool quality_pass_1 = false, quality_pass_2 = false, quality_pass_3 = false;
    int quality_grade_1 = 0, quality_grade_2 = 0, quality_grade_3 = 0, quality_grade_4 = 0;
    bool success = false;
    int overall_grade = 0;
};

typedef bool (*bk1d_get_edges_fn)(bk1d_result& result, int arg);
typedef void (*bk1d_on_decoded_fn)(bk1d_result& result);

// Abstract one-dimensional decoder.
class decoder_1d_interface {
public:
    virtual ~decoder_1d_interface() {}
    // Reads one symbol from result.edges (asking get_edges when they are empty) and files a
    // candidate; returns result.success, or false when there is nothing to read.
    virtual bool decode(bk1d_result& result, BK1D_CHECKSUMFLAGS checksum_flags,
                        bool (*get_edges)(bk1d_result&, int), int get_edges_arg,
                        void (*on_decoded)(bk1d_result&)) const = 0;
    virtual std::string getversion() const = 0;
};

// Factory pair: interface_id 0 selects the EAN-128 decoder; any other id throws
// std::exception (and delete_server_interface then leaves the object alive).
extern "C" decoder_1d_interface* new_server_interface(int interface_id);
extern "C" void delete_server_interface(int interface_id, decoder_1d_interface* decoder);

#endif
