// Fuzz target: any bytes as an image file read by the image reader (PGM, PNG, JPEG).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "kw_reader.h"

namespace {

input_file image_file("image");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& image_path = image_file.hold(data, size);

    const long long max_pixels = 1 << 22; // a budget that keeps each run small
    grey_image image;
    std::string error;
    if (kw_reader::read_image_file(image_path, image, error, max_pixels)) {
        // A picture of the size it says, within the budget, every pixel addressable.
        if (image.width <= 0 || image.height <= 0 ||
            static_cast<long long>(image.width) * image.height > max_pixels ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
            std::abort();
        volatile unsigned char sum = 0;
        for (unsigned char p : image.pixels) sum = sum + p;
    } else if (error.rfind(image_path + ": ", 0) != 0 || error.size() <= image_path.size() + 2 ||
               image.width != 0 || !image.pixels.empty()) {
        std::abort(); // a failure names the file and its fault and leaves the picture alone
    }
    return 0;
}
