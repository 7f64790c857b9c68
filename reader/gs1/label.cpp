// Bar code labels as grey images, and what a camera does to them.
#include "label.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace gs1 {

namespace {

// Draws bar code element widths as a grey image and applies the distortions of a camera picture.
// Rendering, turning and blurring return a new image, while add_noise and paste change the one
// they are given. Grey levels are worked out as doubles and come back to bytes through clamp_byte,
// which rounds and holds them within 0 to 255.
unsigned char clamp_byte(double v) {
    return static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, v))));
}

// Gaussian weights from -3 sigma to 3 sigma, summing to 1.
std::vector<double> gaussian_kernel(double sigma) {
    // `sigma` must be above 0, which blurred ensures. A sigma of 1.5 gives radius 5 and 11
    // weights.
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int k = -radius; k <= radius; ++k) {
        double v = std::exp(-0.5 * k * k / (sigma * sigma));
        kernel[static_cast<std::size_t>(k + radius)] = v;
        sum += v;
    }
    // The sampled weights do not add up to 1 by themselves; undivided, they would change the
    // brightness of even areas.
    for (double& v : kernel) v /= sum;
    return kernel;
}

// One pass of a separable blur over a width x height raster, along the rows (dx 1, dy 0) or
// the columns (dx 0, dy 1); the borders repeat the edge value.
std::vector<double> blur_pass(const std::vector<double>& raster, int width, int height,
                              const std::vector<double>& kernel, int dx, int dy) {
    // The kernel has an odd length, so this is the index of its centre weight: 5 for 11 weights.
    const int radius = static_cast<int>(kernel.size() / 2);
    std::vector<double> out(raster.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double acc = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                const int sx = std::min(width - 1, std::max(0, x + k * dx));
                const int sy = std::min(height - 1, std::max(0, y + k * dy));
                acc += kernel[static_cast<std::size_t>(k + radius)] *
                       raster[static_cast<std::size_t>(sy) * width + sx];
            }
            out[static_cast<std::size_t>(y) * width + x] = acc;
        }
    return out;
}

} // namespace

grey_image render_label(const std::vector<int>& widths, const label_options& options) {
    int modules = 0;
    for (int w : widths) modules += w;
    const double module = options.module;
    const double total = (modules + 2.0 * options.quiet) * module;
    // The small subtraction keeps a rounding error from adding a column: 176.0000000001 still
    // gives 176.
    const int width = std::max(1, static_cast<int>(std::ceil(total - 1e-9)));
    const int height = std::max(1, options.height);

    // Share of bar in every pixel column, from the bars' extents in pixels.
    std::vector<double> cover(static_cast<std::size_t>(width), 0.0);
    double x = options.quiet * module;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        double end = x + widths[i] * module;
        // Even indexes are bars. One from 20.5 to 23.0 adds 0.5 to column 20 and 1.0 to columns 21
        // and 22. Shares are added up because narrow bars can meet in one column.
        if (i % 2 == 0) {
            for (int column = std::max(0, static_cast<int>(std::floor(x)));
                 column < width && column < static_cast<int>(std::ceil(end)); ++column)
                cover[static_cast<std::size_t>(column)] +=
                    std::min(end, column + 1.0) - std::max(x, 1.0 * column);
        }
        x = end;
    }
    grey_image image(width, height, 0);
    for (int column = 0; column < width; ++column) {
        // Rounding can take the sum slightly above 1. A share of 0.5 between light 255 and dark 0
        // gives 127.5, stored as 128.
        double share = std::min(1.0, cover[static_cast<std::size_t>(column)]);
        unsigned char grey = clamp_byte(options.light - (options.light - options.dark) * share);
        for (int y = 0; y < height; ++y) image.at(column, y) = grey;
    }
    return options.reverse ? turned(image) : image;
}

grey_image turned(const grey_image& image) {
    grey_image out = image;
    // Pixels lie row by row, so reversing the whole array flips rows and columns at once: (x, y)
    // goes to (width - 1 - x, height - 1 - y).
    std::reverse(out.pixels.begin(), out.pixels.end());
    return out;
}

grey_image blurred(const grey_image& image, double sigma) {
    // A sigma of 0 would divide by zero in gaussian_kernel.
    if (sigma <= 0.0 || image.pixels.empty()) return image;
    const std::vector<double> kernel = gaussian_kernel(sigma);
    const std::vector<double> grey(image.pixels.begin(), image.pixels.end());
    // A Gaussian blur splits into a row pass and a column pass, which costs far less than a square
    // kernel. The result between them stays in doubles, so rounding happens once.
    const std::vector<double> rows_done = blur_pass(grey, image.width, image.height, kernel, 1, 0);
    const std::vector<double> both_done =
        blur_pass(rows_done, image.width, image.height, kernel, 0, 1);
    grey_image out(image.width, image.height, 0);
    for (std::size_t i = 0; i < both_done.size(); ++i) out.pixels[i] = clamp_byte(both_done[i]);
    return out;
}

void add_noise(grey_image& image, double sigma, std::uint32_t seed) {
    if (sigma <= 0.0) return;
    // The generator is made anew in each call, so the same seed and image give the same noise
    // again.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (unsigned char& p : image.pixels) p = clamp_byte(p + noise(random));
}

void paste(grey_image& scene, const grey_image& label, int x, int y) {
    for (int ly = 0; ly < label.height; ++ly) {
        int sy = y + ly;
        // `x` and `y` may be negative or reach past the scene: rows and pixels outside are
        // skipped, the rest overwrite what was there.
        if (sy < 0 || sy >= scene.height) continue;
        for (int lx = 0; lx < label.width; ++lx) {
            int sx = x + lx;
            if (sx >= 0 && sx < scene.width) scene.at(sx, sy) = label.at(lx, ly);
        }
    }
}

} // namespace gs1
