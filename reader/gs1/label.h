// Rendering of a bar code label as a grey image, and the distortions of a real picture of one
// (blur, noise, a turn by 180 degrees) for trying the reader.
#ifndef LABEL_H
#define LABEL_H

#include <cstdint>
#include <vector>

#include "grey_image.h"

namespace gs1 {

struct label_options {
    double module = 2.0;  // pixels per module; fractions allowed (edges are antialiased)
    int height = 80;      // pixels
    double quiet = 10.0;  // quiet zone on either side, in modules
    bool reverse = false; // turned by 180 degrees: the symbol reads from right to left
    int dark = 0;         // grey level of the bars
    int light = 255;      // grey level of the spaces and the quiet zones
};

// The label for the element widths (bar first, in modules): each pixel takes the share of
// bar that it covers.
grey_image render_label(const std::vector<int>& widths, const label_options& options);

// The image turned by 180 degrees.
grey_image turned(const grey_image& image);

// Gaussian blur with the given standard deviation in pixels (nothing for 0).
grey_image blurred(const grey_image& image, double sigma);

// Adds Gaussian noise of the given standard deviation, from a fixed seed.
void add_noise(grey_image& image, double sigma, std::uint32_t seed);

// Copies `label` into `scene` with its top left corner at (x, y), clipped at the borders.
void paste(grey_image& scene, const grey_image& label, int x, int y);

} // namespace gs1

#endif
