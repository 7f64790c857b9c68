// Fuzz target: any bytes as a PGM reference image read with dev_load_img, into an empty
// pointer and into one that still holds an earlier image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kw_device.h"

namespace {

std::string image_path;

void check_read(size_t size, bool earlier_image) {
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    image_path = std::string(folder) + "/kw-fuzz-pgm-" + std::to_string(getpid()) + ".pgm";
    std::atexit([] { unlink(image_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(image_path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    check_read(size, false);
    check_read(size, true);
    return 0;
}
