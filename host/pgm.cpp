// PGM reading and writing.
#include "pgm.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace kwhost {

namespace {

// Header fields: blanks and comments ("#" to the end of the line) between them.
struct header_reader {
    // A reference, not a copy: the string must outlive the reader.
    const std::string& data;
    std::size_t pos = 0;

    // Stops at the first character that is neither blank nor in a comment, or at the end of the
    // data. The inner loop leaves the newline that ends a comment for the next round, which skips
    // it as a blank.
    void skip_blanks() {
        while (pos < data.size()) {
            char c = data[pos];
            if (c == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
                ++pos;
            } else {
                break;
            }
        }
    }
    // Reads one unsigned decimal and leaves `pos` on the character after its last digit. A sign, a
    // letter or the end of the data gives false.
    bool number(long& value) {
        skip_blanks();
        if (pos >= data.size() || data[pos] < '0' || data[pos] > '9') return false;
        value = 0;
        while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
            value = value * 10 + (data[pos++] - '0');
            // Tested after each digit, so with a 64-bit long the next multiplication cannot
            // overflow however long the run of digits is.
            if (value > std::numeric_limits<int>::max()) return false;
        }
        return true;
    }
};

} // namespace

bool read_pgm(const std::string& path, grey_image& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string data;
    // Reset so that the message below names a system error only if the reading itself set one.
    errno = 0;
    try {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        // A folder, or a read error part way (the stream library throws for those).
        error = path + ": cannot read the file" +
                (errno ? std::string(" (") + std::strerror(errno) + ")" : "");
        return false;
    }
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '2')) {
        error = path + ": not a PGM image (P5 or P2)";
        return false;
    }
    const bool binary = data[1] == '5';
    // Starts behind the two characters of the magic number.
    header_reader header{data, 2};
    long width = 0, height = 0, maxval = 0;
    if (!header.number(width) || !header.number(height) || !header.number(maxval)) {
        error = path + ": PGM header incomplete";
        return false;
    }
    if (width < 1 || height < 1 || maxval < 1 || maxval > 65535 || width > (1L << 15) ||
        height > (1L << 15)) {
        error = path + ": PGM size or grey levels out of range (" + std::to_string(width) + "x" +
                std::to_string(height) + ", " + std::to_string(maxval) + ")";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const int bytes = maxval > 255 ? 2 : 1;
    // The pixels must be there before room is made for them: a header alone can claim a
    // gigabyte.  A plain (P2) grey level takes at least a digit and a blank.
    const std::size_t rest = header.pos < data.size() ? data.size() - header.pos : 0;
    // Binary needs one blank plus all samples: 10 pixels of 2 bytes need 21 bytes. The plain test
    // is a lenient lower bound: 3 levels as " 1 2 3" leave 6 bytes, and 6 / 2 + 1 = 4 is enough.
    if (binary ? rest < count * bytes + 1 : rest / 2 + 1 < count) {
        error = path + ": PGM pixel data cut short";
        return false;
    }
    grey_image result(static_cast<int>(width), static_cast<int>(height), 0);
    const std::string above = path + ": PGM grey level above the maximum " + std::to_string(maxval);
    // Adding half of maxval rounds to nearest: level 50 of 100 gives (12750 + 50) / 100 = 128. The
    // result fits a byte only for v up to maxval, so both loops test that first.
    auto scaled = [maxval](long v) {
        return static_cast<unsigned char>((v * 255 + maxval / 2) / maxval);
    };
    if (binary) {
        std::size_t pos = header.pos + 1; // exactly one blank after the grey levels
        for (std::size_t i = 0; i < count; ++i) {
            // The cast keeps bytes above 127 from turning negative where char is signed. Two-byte
            // samples have the high byte first: 1 and 44 make 300.
            long v = static_cast<unsigned char>(data[pos + i * bytes]);
            if (bytes == 2) v = v * 256 + static_cast<unsigned char>(data[pos + i * 2 + 1]);
            if (v > maxval) {
                error = above;
                return false;
            }
            result.pixels[i] = scaled(v);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            long v = 0;
            if (!header.number(v)) {
                error =
                    path + ": PGM pixel " + std::to_string(i + 1) + " missing or not a grey level";
                return false;
            }
            if (v > maxval) {
                error = above;
                return false;
            }
            result.pixels[i] = scaled(v);
        }
    }
    // The caller's image is replaced only here, so a failed read leaves it as it was.
    image = std::move(result);
    return true;
}

bool write_pgm(const std::string& path, const grey_image& image, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out << "P5\n" << image.width << " " << image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(image.pixels.data()),
                  static_cast<std::streamsize>(image.pixels.size()));
        // Closing flushes the buffer, so a late write error, such as a full disk, reaches the test
        // below instead of being lost in the destructor.
        out.close();
    }
    if (!out) {
        error = path + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

} // namespace kwhost
