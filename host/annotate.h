// Pictures of a reading: the image in colour with every scan line that read a symbol drawn
// over it and the symbol's text beside it, written as PPM.
#ifndef KWHOST_ANNOTATE_H
#define KWHOST_ANNOTATE_H

#include <string>
#include <vector>

#include "grey_image.h"
#include "reader.h"

namespace kwhost {

// A colour raster: red, green and blue bytes per pixel, row by row without padding.
struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // width x height x 3 bytes, row 0 first

    rgb_image() = default;
    rgb_image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
    unsigned char* at(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    const unsigned char* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// The colour that `annotate` gives the i-th symbol of a reading (0 = the one read most).
const unsigned char* symbol_colour(std::size_t i);

// The image in grey with, for each symbol of the reading in its colour, the stretch of every
// line that read it and, beside the symbol (below it, or above it when there is no room), its
// GS1 reading (or its text) and the number of lines, on a black box in a small built-in font.
rgb_image annotate(const grey_image& image, const image_reading& reading);

// Writes the image as binary PPM (P6); false with `error` when the file cannot be written.
bool write_ppm(const std::string& path, const rgb_image& image, std::string& error);

} // namespace kwhost

#endif
