// Grey-world white balance of a Bayer mosaic or an RGB image.
#include <cstddef>
#include <cstdint>

#include "ipl_internal.h"
#include "kw_ipl.h"

namespace {

enum { RED = 0, GREEN = 1, BLUE = 2 };

struct channel_sums {
    uint64_t sum[3] = {};
    uint64_t count[3] = {};
};

// Colour of the mosaic pixel at (x, y): the parity puts red at column parity & 1 of row
// parity >> 1 (0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR); blue sits diagonally opposite, green on the others.
int mosaic_colour(int parity, int x, int y) {
    int column = (x & 1) ^ (parity & 1);
    int row = (y & 1) ^ (parity >> 1);
    if (column == row) return column == 0 ? RED : BLUE;
    return GREEN;
}

unsigned char scaled(unsigned char sample, double gain) {
    double value = sample * gain + 0.5;
    return value >= 255.0 ? 255 : static_cast<unsigned char>(value);
}

// Sums each colour (colour_of gives the colour of a sample of pixel (x, y)), then scales every
// sample by its colour's gain.
template <class ColourOf>
void balance(const ipl_image& image, ColourOf colour_of, double gain[3]) {
    channel_sums sums;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* line = image.pixels + static_cast<size_t>(y) * image.pitch;
        for (int x = 0; x < image.width; ++x)
            for (int sample = 0; sample < image.samples; ++sample) {
                int colour = colour_of(x, y, sample);
                sums.sum[colour] += line[x * image.samples + sample];
                ++sums.count[colour];
            }
    }
    double mean[3];
    for (int colour = 0; colour < 3; ++colour)
        mean[colour] = sums.count[colour] != 0
                           ? static_cast<double>(sums.sum[colour]) / sums.count[colour]
                           : 0.0;
    // Green is the reference; a colour without light (or a dark image) keeps gain 1.
    for (int colour = 0; colour < 3; ++colour)
        gain[colour] = mean[colour] > 0.0 && mean[GREEN] > 0.0 ? mean[GREEN] / mean[colour] : 1.0;
    for (int y = 0; y < image.height; ++y) {
        unsigned char* line = image.pixels + static_cast<size_t>(y) * image.pitch;
        for (int x = 0; x < image.width; ++x)
            for (int sample = 0; sample < image.samples; ++sample) {
                unsigned char& value = line[x * image.samples + sample];
                value = scaled(value, gain[colour_of(x, y, sample)]);
            }
    }
}

} // namespace

int IPL_BufWhiteBalance(long buf) {
    if (ipl_fail_point("IPL_BufWhiteBalance")) return 0;
    ipl_image image{};
    if (!ipl_image_of(buf, &image)) return ipl_fail(IPL_ERR_NOBUFFER);
    double gain[3];
    if (image.pixel_type == IPL_PIXEL_BAYER8) {
        int parity = image.parity;
        balance(
            image, [parity](int x, int y, int) { return mosaic_colour(parity, x, y); }, gain);
    } else if (image.samples == 3) {
        balance(
            image, [](int, int, int sample) { return sample; }, gain);
    } else {
        return ipl_fail(IPL_ERR_PIXELTYPE);
    }
    // Gains and offsets per colour (offsets stay 0), then the digital gain.
    const double values[7] = {gain[RED], 0.0, gain[GREEN], 0.0, gain[BLUE], 0.0, 1.0};
    ipl_store_colour(buf, values, image.parity);
    return 1;
}
