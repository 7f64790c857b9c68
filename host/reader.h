// Reading GS1-128 symbols with the decoder plug-in: one scan line, or the scan lines of an
// image in every direction with their reads voted on.
#ifndef KWHOST_READER_H
#define KWHOST_READER_H

#include <string>
#include <vector>

#include "bk1d_interface.h"
#include "grey_image.h"
#include "scan.h"

namespace kwhost {

// What the decoder made of one scan line.
struct line_read {
    bool success = false;      // the decoder parsed a symbol
    std::string text;          // the candidate's text after check handling
    std::string check_text;    // the expected check text
    bool check_held = false;   // the check character matched
    bool reversed = false;     // the symbol lay against the scan direction
    std::vector<char> modules; // module widths in reading order
    double decode_time = 0.0;  // the decoder's clock (microseconds)
    std::string gs1;           // "(01)..." reading, empty when there is none
    std::string gs1_error;     // why there is none
};

// Decodes one edge list with the decoder plug-in.
line_read read_line(const decoder_1d_interface& decoder, const std::vector<double>& edges,
                    BK1D_CHECKSUMFLAGS flags, int row = -1);

// Every direction the image reader scans by default: rows (0), every 15 degrees, columns (90).
std::vector<int> every_direction();

// The spacing of scan lines that `read_image` takes when it is given none: about one line
// every 1/60 of the image's smaller side, at least every pixel.
double default_spacing(const grey_image& image);

struct read_options {
    BK1D_CHECKSUMFLAGS flags = BK1D_CHECKSUM_VERIFY_STRIP;
    int min_lines = 2;                           // agreeing lines a read needs
    std::vector<int> angles = every_direction(); // directions of the scan lines, degrees
    double spacing = 0.0;                        // pixels between lines; 0: default_spacing
    std::vector<int> rows; // when given, these rows only (outside the image ignored)
    bool refine = true;    // lines a few degrees off those that read a symbol too few times
};

// One scan line that read a symbol, and the stretch of it that the symbol filled.
struct line_hit {
    scan_line line;
    double from = 0.0, to = 0.0; // positions along the line of the outer edges of the symbol
};

// One symbol read on enough lines.
struct symbol_read {
    line_read read;             // the read of its first line
    std::vector<line_hit> hits; // the lines that read the same text, one entry per line
};

struct image_reading {
    std::vector<symbol_read> symbols; // most lines first
    int lines_scanned = 0;
    int lines_decoded = 0; // stretches handed to the decoder
};

// Scans the image along lines in the given directions (or the given rows) and returns the
// texts that at least `min_lines` lines read with a check character that held.  Of the lines
// of a direction, one between two that show no bars at all is not scanned.  A line counts
// once for each text it read, however many of its stretches read it.  A stretch that does not
// read is tried again with its module size evened out along it (a label seen at a slant).
// With `refine` (and no `rows`), a text read by fewer than `min_lines` lines gets further
// lines, at up to 7 degrees either side of each line that read it and through the middle of
// the symbol, so that a label lying between two directions finds its second line.
image_reading read_image(const decoder_1d_interface& decoder, const grey_image& image,
                         const read_options& options);

} // namespace kwhost

#endif
