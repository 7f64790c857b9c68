// Reading GS1-128 symbols with the decoder plug-in: one scan line, or the rows of an image
// with the rows' reads voted on.
#ifndef KWHOST_READER_H
#define KWHOST_READER_H

#include <string>
#include <vector>

#include "bk1d_interface.h"
#include "grey_image.h"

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

// One symbol read on enough rows.
struct symbol_read {
    line_read read;        // the read of its first row
    std::vector<int> rows; // the rows that read the same text
};

struct image_reading {
    std::vector<symbol_read> symbols; // most rows first
    int rows_scanned = 0;
    int lines_decoded = 0; // stretches handed to the decoder
};

// Scans the given rows (all when empty) and returns the texts that at least `min_rows` rows
// read with a check character that held.  Rows outside the image are ignored.
image_reading read_image(const decoder_1d_interface& decoder, const grey_image& image,
                         const std::vector<int>& rows, BK1D_CHECKSUMFLAGS flags, int min_rows);

} // namespace kwhost

#endif
