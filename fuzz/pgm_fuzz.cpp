// Fuzz target: any bytes as a PGM reference image read with dev_load_img, into an empty
// pointer and into one that still holds an earlier image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "kw_device.h"

namespace {

input_file image_file("pgm");

void check_read(const std::string& image_path, size_t size, bool earlier_image) {
    unsigned char* pixels = nullptr;
    if (earlier_image) {
        pixels = static_cast<unsigned char*>(std::malloc(16)); // the reader frees it
        std::memset(pixels, 7, 16);
    }
    int width = -7, height = -7, bits = -7;
    const int result = dev_load_img(image_path.c_str(), &pixels, &width, &height, &bits);

    if (result > 0) {
        // The image holds width x height samples of `bits` bits, all of them read.
        if (pixels == nullptr || width <= 0 || height <= 0 || bits <= 0) std::abort();
        const long long expected = static_cast<long long>(width) * height * bits / 8;
        if (expected != result || static_cast<size_t>(result) > size) std::abort();
        volatile unsigned char sum = 0;
        for (int i = 0; i < result; ++i) sum = sum + pixels[i]; // every byte is addressable
    } else {
        if (result < 0 && (width != -7 || height != -7 || bits != -7))
            std::abort();                                    // not written on failure
        if (result != -1 && pixels != nullptr) std::abort(); // only short data leaves an image
        if (result != 0 && result != -1 && result != -2 && result != -3) std::abort();
    }
    std::free(pixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& image_path = image_file.hold(data, size);
    check_read(image_path, size, false);
    check_read(image_path, size, true);
    return 0;
}
