// PGM reading and writing.
#include "pgm.h"
#include "kw_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kw_reader {

namespace {

// The image's bytes: a stream of known size that the caller owns.
class pgm_file {
public:
    pgm_file(std::FILE* stream, long long size) : stream_(stream), size_(size) {}

    // Bytes of the file behind what has been read so far.
    long long rest() const { return size_ - static_cast<long long>(ftello(stream_)); }
    int get() { return std::getc(stream_); }
    void unget(int c) { std::ungetc(c, stream_); }
    bool read(unsigned char* data, std::size_t size) {
        return std::fread(data, 1, size, stream_) == size;
    }

private:
    std::FILE* stream_ = nullptr;
    long long size_ = 0;
};

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Blanks and comments ("#" to the end of the line) before a field.
void skip_blanks(pgm_file& in) {
    for (int c = in.get(); c != EOF; c = in.get()) {
        if (c == '#') {
            while (c != EOF && c != '\n') c = in.get();
        } else if (!is_blank(c)) {
            in.unget(c);
            return;
        }
    }
}

// A decimal field; false when there is none or it does not fit an int.
bool read_number(pgm_file& in, long& value) {
    skip_blanks(in);
    int c = in.get();
    if (c < '0' || c > '9') {
        if (c != EOF) in.unget(c);
        return false;
    }
    value = 0;
    for (; c >= '0' && c <= '9'; c = in.get()) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max()) return false;
    }
    if (c != EOF) in.unget(c);
    return true;
}

struct pgm_header {
    bool binary = true;
    long width = 0, height = 0, maxval = 0;

    std::size_t count() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    int sample_bytes() const { return maxval > 255 ? 2 : 1; }
};

// Magic, width, height and grey levels, each in its range.
bool read_header(pgm_file& in, pgm_header& h, std::string& error) {
    const int p = in.get(), kind = in.get();
    if (p != 'P' || (kind != '5' && kind != '2')) {
        error = "not a PGM image (P5 or P2)";
        return false;
    }
    h.binary = kind == '5';
    if (!read_number(in, h.width) || !read_number(in, h.height) || !read_number(in, h.maxval)) {
        error = "PGM header incomplete";
        return false;
    }
    if (h.width < 1 || h.height < 1 || h.maxval < 1 || h.maxval > 65535 ||
        h.width > MAX_IMAGE_SIDE || h.height > MAX_IMAGE_SIDE) {
        error = "PGM size or grey levels out of range (" + std::to_string(h.width) + "x" +
                std::to_string(h.height) + ", " + std::to_string(h.maxval) + ")";
        return false;
    }
    return true;
}

unsigned char scaled(long value, long maxval) {
    return static_cast<unsigned char>((value * 255 + maxval / 2) / maxval);
}

std::string above(const pgm_header& h) {
    return "PGM grey level above the maximum " + std::to_string(h.maxval);
}

// Binary samples: exactly one blank after the grey levels, then the pixels that the header
// announces, read (and room made for them) only once the file is known to hold them.  They are
// converted a piece at a time: no second copy of the whole image is made.
bool read_binary_pixels(pgm_file& in, const pgm_header& h, grey_image& image, std::string& error) {
    const std::size_t sample = static_cast<std::size_t>(h.sample_bytes());
    const std::size_t bytes = h.count() * sample;
    if (!is_blank(in.get())) {
        error = "PGM header not followed by a single blank";
        return false;
    }
    if (in.rest() < static_cast<long long>(bytes)) {
        error = "PGM pixel data cut short";
        return false;
    }
    grey_image result(static_cast<int>(h.width), static_cast<int>(h.height), 0);
    std::vector<unsigned char> piece(std::min<std::size_t>(bytes, std::size_t(1) << 16));
    for (std::size_t done = 0; done < h.count();) {
        const std::size_t count = std::min(h.count() - done, piece.size() / sample);
        if (!in.read(piece.data(), count * sample)) {
            error = "PGM pixel data cut short";
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            long v = piece[i * sample];
            if (sample == 2) v = v * 256 + piece[i * 2 + 1];
            if (v > h.maxval) {
                error = above(h);
                return false;
            }
            result.pixels[done + i] = scaled(v, h.maxval);
        }
        done += count;
    }
    image = std::move(result);
    return true;
}

// Plain samples: one decimal number each.
bool read_plain_pixels(pgm_file& in, const pgm_header& h, grey_image& image, std::string& error) {
    // A grey level takes at least a digit and a blank: a file too short for the header's
    // count is refused before room is made for it.
    if (in.rest() / 2 + 1 < static_cast<long long>(h.count())) {
        error = "PGM pixel data cut short";
        return false;
    }
    image = grey_image(static_cast<int>(h.width), static_cast<int>(h.height), 0);
    for (std::size_t i = 0; i < h.count(); ++i) {
        long v = 0;
        if (!read_number(in, v)) {
            error = "PGM pixel " + std::to_string(i + 1) + " missing or not a grey level";
            return false;
        }
        if (v > h.maxval) {
            error = above(h);
            return false;
        }
        image.pixels[i] = scaled(v, h.maxval);
    }
    return true;
}

// The image from `in`; false with `error` (without the file's name) for anything else.
bool read_from(pgm_file& in, grey_image& image, std::string& error, long long max_pixels) {
    pgm_header h;
    if (!read_header(in, h, error)) return false;
    if (static_cast<long long>(h.count()) > max_pixels) {
        error = "PGM image of " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                " pixels is above the budget of " + std::to_string(max_pixels) + " pixels";
        return false;
    }
    grey_image result;
    if (!(h.binary ? read_binary_pixels(in, h, result, error)
                   : read_plain_pixels(in, h, result, error)))
        return false;
    image = std::move(result);
    return true;
}

} // namespace

bool read_pgm_stream(std::FILE* stream, long long size, grey_image& image, std::string& error,
                     long long max_pixels) {
    pgm_file in(stream, size);
    return read_from(in, image, error, max_pixels);
}

bool write_pgm(const std::string& path, const grey_image& image, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out << "P5\n" << image.width << " " << image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(image.pixels.data()),
                  static_cast<std::streamsize>(image.pixels.size()));
        out.close();
    }
    if (!out) {
        error = path + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

} // namespace kw_reader
