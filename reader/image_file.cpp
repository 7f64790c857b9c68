// Reading image files: the format told by the first bytes, PGM here, PNG through libpng's
// simplified reader, JPEG through libjpeg.
#include "kw_reader.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pgm.h"

#if KW_HAVE_PNG
#include <png.h>
#endif
#if KW_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace kw_reader {

namespace {

struct closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, closer>;

// The bytes to read: a regular file, or standard input held in memory.
struct source {
    file_ptr stream;
    long long size = 0;
    std::vector<char> memory; // standard input's bytes, which `stream` reads
};

bool open_file(const std::string& path, source& src, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read the file: not a regular file";
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    src.size = st.st_size;
    src.stream.reset(fdopen(fd, "rb"));
    if (!src.stream) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    return true;
}

// Standard input to its end, at most `limit` bytes.
bool open_standard_input(source& src, long long limit, std::string& error) {
    char chunk[65536];
    while (true) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        if (static_cast<long long>(src.memory.size()) + got > limit) {
            error = "more than " + std::to_string(limit) + " bytes: above the pixel budget";
            return false;
        }
        try {
            src.memory.insert(src.memory.end(), chunk, chunk + got);
        } catch (const std::bad_alloc&) {
            error = "no memory to hold more than " + std::to_string(src.memory.size()) + " bytes";
            return false;
        }
    }
    if (src.memory.empty()) {
        error = "no bytes: not an image";
        return false;
    }
    src.size = static_cast<long long>(src.memory.size());
    src.stream.reset(fmemopen(src.memory.data(), src.memory.size(), "rb"));
    if (!src.stream) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

#if KW_HAVE_PNG || KW_HAVE_JPEG
std::string size_text(unsigned long long width, unsigned long long height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

bool within_budget(const char* format, unsigned long long width, unsigned long long height,
                   long long max_pixels, std::string& error) {
    if (width == 0 || height == 0 || width > unsigned(MAX_IMAGE_SIDE) ||
        height > unsigned(MAX_IMAGE_SIDE)) {
        error = std::string(format) + " size out of range (" + size_text(width, height) + ")";
        return false;
    }
    if (static_cast<long long>(width * height) > max_pixels) {
        error = std::string(format) + " image of " + size_text(width, height) +
                " pixels is above the budget of " + std::to_string(max_pixels) + " pixels";
        return false;
    }
    return true;
}
#endif

#if KW_HAVE_PNG
// Whether the PNG names how its samples are encoded (gAMA, sRGB or iCCP before the data).
// The stream is left where it was.
bool png_states_encoding(std::FILE* in) {
    const long long start = static_cast<long long>(ftello(in));
    bool stated = false;
    unsigned char chunk[8];
    if (std::fseek(in, 8, SEEK_SET) == 0) {
        while (std::fread(chunk, 1, sizeof chunk, in) == sizeof chunk) {
            const unsigned long length = (static_cast<unsigned long>(chunk[0]) << 24) |
                                         (static_cast<unsigned long>(chunk[1]) << 16) |
                                         (static_cast<unsigned long>(chunk[2]) << 8) | chunk[3];
            const std::string type(reinterpret_cast<const char*>(chunk + 4), 4);
            if (type == "gAMA" || type == "sRGB" || type == "iCCP") stated = true;
            if (stated || type == "IDAT" || length > 0x7fffffffUL ||
                fseeko(in, static_cast<off_t>(length) + 4, SEEK_CUR) != 0)
                break;
        }
    }
    fseeko(in, static_cast<off_t>(start), SEEK_SET);
    return stated;
}

bool read_png(std::FILE* in, grey_image& image, std::string& error, long long max_pixels) {
    const bool encoding_stated = png_states_encoding(in);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&png, in)) {
        error = std::string("PNG image not readable: ") + png.message;
        png_image_free(&png);
        return false;
    }
    if (!within_budget("PNG", png.width, png.height, max_pixels, error)) {
        png_image_free(&png);
        return false;
    }
    grey_image result(static_cast<int>(png.width), static_cast<int>(png.height), 0);
    bool read = false;
    if ((png.format & PNG_FORMAT_FLAG_LINEAR) == 0 || encoding_stated) {
        png.format = PNG_FORMAT_GRAY;
        png_color white = {255, 255, 255};
        read = png_image_finish_read(&png, &white, result.pixels.data(), 0, nullptr) != 0;
    } else {
        // 16-bit samples of a file that does not say how they are encoded: libpng would take
        // them as linear light and gamma-encode them into 8 bits, so 0x4040 became 136.  They
        // are read as they stand and keep their top byte, as a PGM of 65535 levels scales (and
        // as an 8-bit file without gAMA is read).  Linear output with alpha comes premultiplied:
        // the missing share of alpha is added as white.
        const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        png.format = alpha ? PNG_FORMAT_LINEAR_Y_ALPHA : PNG_FORMAT_LINEAR_Y;
        const std::size_t channels = alpha ? 2 : 1;
        std::vector<png_uint_16> samples(result.pixels.size() * channels);
        read = png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr) != 0;
        for (std::size_t i = 0; read && i < result.pixels.size(); ++i) {
            unsigned value = samples[i * channels];
            if (alpha) value = std::min(65535u, value + 65535u - samples[i * channels + 1]);
            result.pixels[i] = static_cast<unsigned char>(value >> 8);
        }
    }
    if (!read) {
        error = std::string("PNG image not readable: ") + png.message;
        png_image_free(&png);
        return false;
    }
    image = std::move(result);
    return true;
}
#endif

#if KW_HAVE_JPEG
// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to
// read_jpeg.  Warnings (corrupt data that the library patched up) are counted.
struct jpeg_failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

void jpeg_error_exit(j_common_ptr cinfo) {
    jpeg_failure* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, f->message);
    std::longjmp(f->jump, 1);
}

void jpeg_emit_message(j_common_ptr cinfo, int level) {
    jpeg_failure* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
    if (level < 0 && f->warnings++ == 0) (*cinfo->err->format_message)(cinfo, f->message);
}

// No object with a destructor is made or changed between setjmp and the calls that may jump:
// the image is allocated through `holder`, set before.
bool read_jpeg(std::FILE* in, grey_image& image, std::string& error, long long max_pixels) {
    jpeg_decompress_struct cinfo;
    jpeg_failure failure;
    std::unique_ptr<grey_image> holder(new grey_image);
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_error_exit;
    failure.manager.emit_message = jpeg_emit_message;
    failure.warnings = 0;
    failure.message[0] = '\0';
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        error = std::string("JPEG image not readable: ") + failure.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_read_header(&cinfo, TRUE);
    if (!within_budget("JPEG", cinfo.image_width, cinfo.image_height, max_pixels, error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    *holder =
        grey_image(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &holder->at(0, static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (failure.warnings > 0) {
        error = std::string("JPEG image damaged: ") + failure.message;
        return false;
    }
    image = std::move(*holder);
    return true;
}
#endif

enum class format { pgm, png, jpeg, unknown };

format format_of(const unsigned char* head, std::size_t size) {
    static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '2')) return format::pgm;
    if (size >= 8 && std::memcmp(head, png_signature, 8) == 0) return format::png;
    if (size >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) return format::jpeg;
    return format::unknown;
}

bool read_source(source& src, grey_image& image, std::string& error, long long max_pixels) {
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, src.stream.get());
    if (std::fseek(src.stream.get(), 0, SEEK_SET) != 0) {
        error = std::strerror(errno);
        return false;
    }
    switch (format_of(head, got)) {
    case format::pgm: return read_pgm_stream(src.stream.get(), src.size, image, error, max_pixels);
    case format::png:
#if KW_HAVE_PNG
        return read_png(src.stream.get(), image, error, max_pixels);
#else
        error = "a PNG image, and this build has no libpng: install libpng-dev "
                "(Debian) and build again";
        return false;
#endif
    case format::jpeg:
#if KW_HAVE_JPEG
        return read_jpeg(src.stream.get(), image, error, max_pixels);
#else
        error = "a JPEG image, and this build has no libjpeg: install "
                "libjpeg62-turbo-dev (Debian) and build again";
        return false;
#endif
    case format::unknown: break;
    }
    error = "not an image of a format this build reads (" + image_formats() + ")";
    return false;
}

} // namespace

std::string image_formats() {
    std::string formats = "PGM (P5, P2)";
    if (KW_HAVE_PNG) formats += ", PNG";
    if (KW_HAVE_JPEG) formats += ", JPEG";
    return formats;
}

bool read_image_file(const std::string& path, grey_image& image, std::string& error,
                     long long max_pixels) {
    source src;
    // A PGM of 16-bit samples written as plain text takes up to 6 bytes a pixel and a header;
    // no more than half of what this process can address is held.
    const long long addressable = static_cast<long long>(PTRDIFF_MAX / 2);
    const long long stdin_limit = std::min(max_pixels * 6 + 4096, addressable);
    const bool ok = (path == "-" ? open_standard_input(src, stdin_limit, error)
                                 : open_file(path, src, error)) &&
                    read_source(src, image, error, max_pixels);
    if (!ok) error = (path == "-" ? std::string("standard input") : path) + ": " + error;
    return ok;
}

} // namespace kw_reader
