// Bar code labels as grey images, and what a camera does to them.
#include "label.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace gs1 {

namespace {

// Draws bar and space widths as a grey image and imitates what a camera adds: rotation, blur,
// noise and a place in a larger scene. render_label gives an image that the other functions can
// take; turned and blurred return new images, while add_noise and paste change the one they are
// given. Rendering, blur and noise compute in doubles and go through clamp_byte, which rounds and
// holds the value to 0 to 255.
unsigned char clamp_byte(double v) {
    return static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, v))));
}

} // namespace

grey_image render_label(const std::vector<int>& widths, const label_options& options) {
    int modules = 0;
    for (int w : widths) modules += w;
    const double m = options.module;
    const double total = (modules + 2.0 * options.quiet) * m;
    // The small slack keeps a total such as 100.0000000001, left by rounding, from adding a
    // column.
    const int width = std::max(1, static_cast<int>(std::ceil(total - 1e-9)));
    const int height = std::max(1, options.height);

    // Share of bar in every pixel column, from the bars' extents in pixels.
    std::vector<double> cover(static_cast<std::size_t>(width), 0.0);
    double x = options.quiet * m;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        double end = x + widths[i] * m;
        // Even entries are bars. With module 1.5 and quiet 1, a one-module bar runs from 1.5 to
        // 3.0: column 1 gets 0.5 and column 2 gets 1.0, so light 255 and dark 0 make greys 128 and
        // 0.
        if (i % 2 == 0) {
            for (int p = std::max(0, static_cast<int>(std::floor(x)));
                 p < width && p < static_cast<int>(std::ceil(end)); ++p)
                cover[static_cast<std::size_t>(p)] += std::min(end, p + 1.0) - std::max(x, 1.0 * p);
        }
        x = end;
    }
    grey_image image(width, height, 0);
    for (int p = 0; p < width; ++p) {
        double c = std::min(1.0, cover[static_cast<std::size_t>(p)]);
        unsigned char grey = clamp_byte(options.light - (options.light - options.dark) * c);
        for (int y = 0; y < height; ++y) image.at(p, y) = grey;
    }
    return options.reverse ? turned(image) : image;
}

grey_image turned(const grey_image& image) {
    grey_image out = image;
    // Reversing the row-by-row pixels flips rows and columns at once, which is a turn by 180
    // degrees.
    std::reverse(out.pixels.begin(), out.pixels.end());
    return out;
}

grey_image blurred(const grey_image& image, double sigma) {
    if (sigma <= 0.0 || image.pixels.empty()) return image;
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int k = -radius; k <= radius; ++k) {
        double v = std::exp(-0.5 * k * k / (sigma * sigma));
        kernel[static_cast<std::size_t>(k + radius)] = v;
        sum += v;
    }
    // Weights cut off at 3 sigma do not sum to one; without this step the picture would change
    // brightness.
    for (double& v : kernel) v /= sum;
    const int w = image.width, h = image.height;
    std::vector<double> tmp(image.pixels.size());
    // Rows, then columns; borders repeat the edge pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double acc = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                int xx = std::min(w - 1, std::max(0, x + k));
                acc += kernel[static_cast<std::size_t>(k + radius)] * image.at(xx, y);
            }
            tmp[static_cast<std::size_t>(y) * w + x] = acc;
        }
    grey_image out(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double acc = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                int yy = std::min(h - 1, std::max(0, y + k));
                acc += kernel[static_cast<std::size_t>(k + radius)] *
                       tmp[static_cast<std::size_t>(yy) * w + x];
            }
            out.at(x, y) = clamp_byte(acc);
        }
    return out;
}

void add_noise(grey_image& image, double sigma, std::uint32_t seed) {
    if (sigma <= 0.0) return;
    // The generator starts from `seed` on each call, so the same seed and image give the same
    // noise again.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (unsigned char& p : image.pixels) p = clamp_byte(p + noise(random));
}

// Label pixels outside the scene are dropped, so x and y may be negative.
void paste(grey_image& scene, const grey_image& label, int x, int y) {
    for (int ly = 0; ly < label.height; ++ly) {
        int sy = y + ly;
        if (sy < 0 || sy >= scene.height) continue;
        for (int lx = 0; lx < label.width; ++lx) {
            int sx = x + lx;
            if (sx >= 0 && sx < scene.width) scene.at(sx, sy) = label.at(lx, ly);
        }
    }
}

} // namespace gs1
