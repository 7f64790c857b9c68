// Scanning image rows for bar code symbols: a threshold per row, edge positions at sub-pixel
// precision, and the stretches between quiet zones that may hold a Code 128 symbol.
#ifndef KWHOST_SCAN_H
#define KWHOST_SCAN_H

#include <vector>

namespace kwhost {

struct row_edges {
    double threshold = 0.0;    // grey level between bars and spaces
    bool first_dark = false;   // the row begins inside a bar
    std::vector<double> edges; // every crossing of the threshold, in pixels from the left
};

// The edges of one row.  The threshold lies halfway between the row's dark and light levels
// (2nd and 98th percentiles); a crossing needs the signal to pass it by a small margin, so that
// noise on a flat stretch makes no edges.  An edge lies where the line between two pixel
// centres crosses the threshold.  A row without contrast has no edges.
row_edges find_row_edges(const unsigned char* pixels, int width);

// The edge lists of the stretches of the row that may be Code 128 symbols: 7 + 3k bars
// (k >= 1) with a quiet zone of at least `quiet` modules on either side, where the module is
// the stretch's length over its 11k + 24 modules, and no element inside wider than a quiet
// zone.  Each list runs from the outer edge of its first bar to that of its last, left to
// right; which way the symbol reads is the decoder's business.  Stretches may overlap (one
// symbol can pass for several when its quiet zones are wide); the decoder tells them apart.
std::vector<std::vector<double>> find_symbols(const row_edges& row, int width, double quiet = 6.0);

} // namespace kwhost

#endif
