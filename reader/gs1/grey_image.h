// An 8-bit grey raster, row by row without padding: labels, scenes and grabbed frames.
#ifndef GREY_IMAGE_H
#define GREY_IMAGE_H

#include <vector>

struct grey_image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // width x height bytes, row 0 first

    grey_image() = default;
    grey_image(int w, int h, unsigned char fill)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    unsigned char& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    unsigned char at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const unsigned char* row(int y) const { return &pixels[static_cast<std::size_t>(y) * width]; }
};

#endif
