// Scan lines through a grey image: rows, columns and lines at angles between them, the edges
// along each line with a threshold that follows the light, and the stretches between quiet
// zones that may hold a Code 128 symbol.
#ifndef KW_READER_SCAN_H
#define KW_READER_SCAN_H

#include <vector>

#include "grey_image.h"
#include "kw_reader.h"

namespace kw_reader {

// The scan lines at `angle` degrees (0 = rows left to right, 90 = columns top to bottom),
// `spacing` pixels apart across the image, each as long as the image lets it be.  Lines of
// fewer than `min_length` samples are left out.
std::vector<scan_line> scan_lines(int width, int height, int angle, double spacing,
                                  int min_length = 40);

// The line at `angle` degrees through the pixel (x, y), as long as the image lets it be;
// false when it misses the image.
bool line_through(int width, int height, int angle, double x, double y, scan_line& line);

// The row y as a scan line.
scan_line row_line(int width, int y);

// The grey levels along the line, interpolated between the two pixels nearest to each sample
// across the line's main axis.  `out` is resized to the line's length.
void sample_line(const grey_image& image, const scan_line& line, std::vector<unsigned char>& out);

// The noise of an image: the standard deviation of its grey levels, estimated from the
// quietest fifth of the differences between neighbouring pixels of every eighth row.
double noise_level(const grey_image& image);

struct line_edges {
    bool first_dark = false;   // the line begins inside a bar
    std::vector<double> edges; // every change between bar and space, in samples from the start
};

// The edges along a line of `length` grey levels.  The threshold follows the light: at each
// place it lies halfway between the light level (the lower of the brightest levels before and
// after it, so that a shadow's border does not lift it) and the darkest level near it, within
// a window of `reach` blocks of 8 samples either way (by default about 40 samples; a reach of
// 1 follows a bright spot of reflected light).  Where the levels in the window differ by less
// than a least contrast (32 grey levels, or 6.5 times the image noise `noise`), the line is
// taken as flat and makes no edges, so that noise on a quiet zone stays quiet.  A change needs
// the signal to pass the threshold by 8 % of the local contrast.  An edge lies where the line
// between two sample centres crosses the threshold (sub-sample precision).
constexpr int DEFAULT_REACH = 5;
line_edges find_edges(const unsigned char* levels, int length, double noise = 0.0,
                      int reach = DEFAULT_REACH);

// The same as find_edges with another `reach`, for the line that the last find_edges call of
// this thread was given (the same `levels` and `length`, unchanged since), without measuring
// it again; no edges for any other line.
line_edges find_edges_again(const unsigned char* levels, int length, int reach);

// The edge lists of the stretches of the line that may be Code 128 symbols: 7 + 3k bars
// (k >= 1) with a quiet zone of at least `quiet` modules on either side, where the module is
// the stretch's length over its 11k + 24 modules, and no element inside wider than a quiet
// zone.  Where the line ends at the image border (`border_before`, `border_after`: its first
// and last sample lie on the border), the border counts as light: no quiet zone is asked for
// there, and a bar that the line begins or ends in reaches to the border (the label may reach
// past the picture; whether the border cut into the symbol is the decoder's to find).  Each
// list runs from the outer edge of its first bar to that of its last, in line order; which way
// the symbol reads is the decoder's business.  Stretches may overlap (one symbol can pass for
// several when its quiet zones are wide); the decoder tells them apart.
std::vector<std::vector<double>> find_symbols(const line_edges& line, int length,
                                              double quiet = 6.0, bool border_before = true,
                                              bool border_after = true);

// Where in an image a symbol can be: tiles of TILE x TILE pixels, each busy when its grey
// levels differ by at least the contrast that an edge needs (as find_edges takes it for the
// image's noise).  Made once per image; a scan line is sampled only over the stretch that
// crosses busy tiles, and not at all when it crosses too few of them to hold a symbol.
class busy_tiles {
public:
    static constexpr int TILE = 8;
    busy_tiles(const grey_image& image, double noise);
    // The samples [from, to) of the line that cross busy tiles, widened by `margin` samples
    // either way (clipped to the line); false when fewer than `least` samples in steps of 4
    // lie on busy tiles.
    bool span(const scan_line& line, int margin, int least, int& from, int& to) const;

private:
    int columns_ = 0, rows_ = 0;
    std::vector<unsigned char> busy_;
};

} // namespace kw_reader

#endif
