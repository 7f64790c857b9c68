// PGM reader for the shading reference images: a fixed header layout with one comment line,
// pixel data taken as raw bytes.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kw_device.h"
#include "prop_io.h"

namespace {

enum { header_lines = 5, line_size = 256 };

// Reads one decimal integer the way "%d" does: leading white space, an optional sign, at
// least one digit.  Values beyond the int range saturate (the header check refuses them).
// Returns false when there is no number; `text` moves behind what was read.
bool read_int(const char*& text, int& value) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long magnitude = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*p - '0');
    if (negative) magnitude = -magnitude;
    value = magnitude > INT_MAX   ? INT_MAX
            : magnitude < INT_MIN ? INT_MIN
                                  : static_cast<int>(magnitude);
    text = p;
    return true;
}

// "%d %d %d" on `text`: the count of numbers read.
int read_ints(const char* text, int* values, int count) {
    int read = 0;
    while (read < count && read_int(text, values[read])) ++read;
    return read;
}

struct header {
    int width = 0, height = 0, maxval = 0, bits = 0;
    bool maxval_read = false;
    bool refused = false; // a value that no image can have: the read ends with -1
};

void set_width(header& h, int width) {
    h.width = width;
    if (width <= 0) h.refused = true;
}

void set_height(header& h, int height) {
    h.height = height;
    if (height <= 0) h.refused = true;
}

void set_maxval(header& h, int maxval) {
    h.maxval = maxval;
    h.maxval_read = true;
    if (maxval < 1 || maxval > 65535) {
        h.refused = true; // no bit depth to speak of, and none to size an image with
        return;
    }
    h.bits = static_cast<int>(std::log(maxval + 1.0) / std::log(2.0) + 0.5);
}

// Handles header line `n`; false when the file is no PGM image of the accepted kinds.
bool parse_line(header& h, int n, const char* line) {
    switch (n) {
    case 0: return std::strncmp(line, "P2\n", 3) == 0 || std::strncmp(line, "P5\n", 3) == 0;
    case 1: // the comment line
        return true;
    case 2:
        if (std::strchr(line, ' ') != nullptr) {
            int values[3] = {0, 0, 0};
            const int read = read_ints(line, values, 3);
            if (read >= 1) set_width(h, values[0]);
            if (read >= 2) set_height(h, values[1]);
            if (read == 3) set_maxval(h, values[2]);
        } else {
            int value = 0;
            if (read_int(line, value)) set_width(h, value);
        }
        return true;
    case 3: {
        int value = 0;
        if (!read_int(line, value)) return true;
        if (h.height == 0)
            set_height(h, value);
        else
            set_maxval(h, value);
        return true;
    }
    default: {
        int value = 0;
        if (read_int(line, value)) set_maxval(h, value);
        return true;
    }
    }
}

bool header_complete(const header& h) {
    return h.width != 0 && h.height != 0 && h.bits != 0 && h.maxval_read;
}

int read_image(std::FILE* file, unsigned char** pixels, int* width, int* height, int* bits) {
    header h;
    char line[line_size];
    for (int n = 0;; ++n) {
        if (std::fgets(line, sizeof line, file) == nullptr) {
            *width = h.width;
            *height = h.height;
            *bits = h.bits;
            return 0;
        }
        // Only a sixth header line that is actually there makes the header too long.
        if (n >= header_lines) return -3;
        if (!parse_line(h, n, line)) return -1;
        if (h.refused) return -1;
        if (header_complete(h)) break;
    }
    // Computed wide so that no header can wrap it: the image must fit an int-sized result.
    // Width x height fits 64 bits; a count of samples that could not make an int-sized image
    // is refused before the bits multiply it.
    const long long samples = static_cast<long long>(h.width) * h.height;
    if (samples > static_cast<long long>(INT_MAX) * 8) return -1;
    const long long size = samples * h.bits / 8;
    if (size < 1 || size > INT_MAX) return -1;
    const std::size_t bytes = static_cast<std::size_t>(size);
    *pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (*pixels == nullptr) return -2;
    if (std::fread(*pixels, 1, bytes, file) != bytes) return -1; // the image stays handed over
    *width = h.width;
    *height = h.height;
    *bits = h.bits;
    return static_cast<int>(size);
}

} // namespace

int dev_load_img(const char* file, unsigned char** pixels, int* width, int* height, int* bits) {
    // Nowhere to put the image or its size: nothing is read.
    if (pixels == nullptr || width == nullptr || height == nullptr || bits == nullptr) return -1;
    // Only a regular file is an image; a FIFO or a device is never waited on or read.
    std::FILE* in = prop_open_regular(file, "rb");
    if (in == nullptr) return -9;
    std::free(*pixels);
    *pixels = nullptr;
    const int result = read_image(in, pixels, width, height, bits);
    std::fclose(in);
    return result;
}
