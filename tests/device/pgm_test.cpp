// PGM reader: the header layouts that read, the failures, and header values that must not size
// an image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kw_device.h"

namespace {

std::string data_file(const std::string& name) {
    return std::string(KW_TEST_DATA) + "/" + name;
}

std::vector<unsigned char> file_bytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(in)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(in);
    }
    return bytes;
}

// Reader output with sentinels, so that untouched outputs can be told apart.
struct read_result {
    int result = 0;
    unsigned char* pixels = nullptr;
    int width = -7, height = -7, bits = -7;

    ~read_result() { std::free(pixels); }
};

void load(const std::string& path, read_result& out) {
    out.result = dev_load_img(path.c_str(), &out.pixels, &out.width, &out.height, &out.bits);
}

// A scratch file that the test removes again.
class scratch_file {
public:
    scratch_file(const std::string& contents)
        : path_(testing::TempDir() + "pgm_" + std::to_string(reinterpret_cast<uintptr_t>(this)) +
                ".pgm") {
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        if (out != nullptr) {
            std::fwrite(contents.data(), 1, contents.size(), out);
            std::fclose(out);
        }
    }
    ~scratch_file() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct sample {
    const char* file;
    int result, width, height, bits;
    std::size_t header_bytes; // the pixels are the file's bytes behind the header
};

// Sample files and what the reader makes of them.
const sample samples[] = {
    {"ramp_size_line.pgm", 64, 16, 4, 8, 26}, // width and height on one line, maximum below
    {"ramp_own_lines.pgm", 64, 16, 4, 8, 26}, // width, height and maximum on lines of their own
    {"ramp_one_line.pgm", 64, 16, 4, 8, 26},  // all three on the size line
    {"ramp_p2.pgm", 64, 16, 4, 8, 43},        // P2 data is taken as raw bytes too
    {"depth16.pgm", 32, 8, 2, 16, 42},        // two bytes per sample, file byte order
    {"depth10.pgm", 20, 8, 2, 10, 29},        // 10 bits: width x height x bits / 8 bytes
    {"line_1024.pgm", 1024, 1024, 1, 8, 54},  // a line-scan reference
};

TEST(PgmReader, SampleFilesRead) {
    for (const sample& s : samples) {
        SCOPED_TRACE(s.file);
        read_result out;
        load(data_file(s.file), out);
        EXPECT_EQ(out.result, s.result);
        EXPECT_EQ(out.width, s.width);
        EXPECT_EQ(out.height, s.height);
        EXPECT_EQ(out.bits, s.bits);
        const std::vector<unsigned char> bytes = file_bytes(data_file(s.file));
        ASSERT_EQ(bytes.size(), s.header_bytes + s.result);
        ASSERT_NE(out.pixels, nullptr);
        EXPECT_EQ(std::memcmp(out.pixels, bytes.data() + s.header_bytes, s.result), 0);
    }
}

TEST(PgmReader, FullSizeImageInEveryLayout) {
    const std::string pixels(640 * 480, '\x5a');
    const char* headers[] = {"P5\n# editor\n640 480\n255\n", "P5\n# editor\n640\n480\n255\n",
                             "P5\n# editor\n640 480 255\n"};
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        scratch_file file(header + pixels + "trailing bytes are not read");
        read_result out;
        load(file.path(), out);
        EXPECT_EQ(out.result, 307200);
        EXPECT_EQ(out.width, 640);
        EXPECT_EQ(out.height, 480);
        EXPECT_EQ(out.bits, 8);
        ASSERT_NE(out.pixels, nullptr);
        EXPECT_EQ(std::memcmp(out.pixels, pixels.data(), pixels.size()), 0);
    }
}

TEST(PgmReader, ShortPixelDataHandsOverTheImage) {
    scratch_file file("P5\n# editor\n640 480\n255\n" + std::string(1000, '\x11'));
    read_result out;
    load(file.path(), out);
    EXPECT_EQ(out.result, -1);
    ASSERT_NE(out.pixels, nullptr); // the caller owns the 307200-byte image and frees it
    EXPECT_EQ(std::memcmp(out.pixels, std::string(1000, '\x11').data(), 1000), 0);
    EXPECT_EQ(out.width, -7); // sizes are not written for a failure
    EXPECT_EQ(out.height, -7);
    EXPECT_EQ(out.bits, -7);

    read_result sample_out;
    load(data_file("short_data.pgm"), sample_out);
    EXPECT_EQ(sample_out.result, -1);
    EXPECT_NE(sample_out.pixels, nullptr);
}

struct failing_header {
    const char* what;
    const char* contents;
    int result;
};

// Files that yield no image; none of them writes a size or leaves an image behind.
const failing_header failures[] = {
    {"colour magic", "P6\n# c\n4 4\n255\n0123456789abcdef", -1},
    {"text magic without newline", "P5 # c\n4 4\n255\n0123456789abcdef", -1},
    {"header beyond five lines", "P5\n# c\n4\n\n\n\n255\n0123456789abcdef", -3},
    // Header values that would size nonsense: refused before anything is allocated.
    {"negative width", "P5\n# c\n-16 4 255\n0123456789abcdef", -1},
    {"negative height", "P5\n# c\n16 -4\n255\n0123456789abcdef", -1},
    {"zero width", "P5\n# c\n0 4 255\n0123456789abcdef", -1},
    {"zero height on its own line", "P5\n# c\n16\n0\n255\n0123456789abcdef", -1},
    {"maximum 0", "P5\n# c\n4 4 0\n0123456789abcdef", -1},
    {"maximum negative", "P5\n# c\n4 4\n-1\n0123456789abcdef", -1},
    {"maximum above 65535", "P5\n# c\n4 4\n65536\n0123456789abcdef", -1},
    {"size beyond 32 bits", "P5\n# c\n65536 65536 65535\n0123456789abcdef", -1},
    {"size that wraps a 32-bit int", "P5\n# c\n46341 46341 255\n0123456789abcdef", -1},
    {"width beyond int", "P5\n# c\n99999999999 4 255\n0123456789abcdef", -1},
    {"size of no whole byte", "P5\n# c\n1 1 1\n0123456789abcdef", -1},
};

TEST(PgmReader, FilesWithoutAnImage) {
    for (const failing_header& f : failures) {
        SCOPED_TRACE(f.what);
        scratch_file file(f.contents);
        read_result out;
        out.pixels = static_cast<unsigned char*>(std::malloc(16)); // an earlier image
        load(file.path(), out);
        EXPECT_EQ(out.result, f.result);
        EXPECT_EQ(out.pixels, nullptr); // the earlier image was released, nothing new made
        EXPECT_EQ(out.width, -7);
        EXPECT_EQ(out.height, -7);
        EXPECT_EQ(out.bits, -7);
    }
}

TEST(PgmReader, FileEndingInsideTheHeader) {
    struct ending {
        const char* contents;
        int width, height;
    };
    const ending endings[] = {
        {"P5\n# c\n16 4\n", 16, 4},
        {"P5\n", 0, 0},
        // All five header lines there, still no maximum: the file ends, it does not go on.
        {"P5\n# c\n16\n4\n# no maximum\n", 16, 4},
    };
    for (const ending& e : endings) {
        SCOPED_TRACE(e.contents);
        scratch_file file(e.contents);
        read_result out;
        out.pixels = static_cast<unsigned char*>(std::malloc(16)); // an earlier image
        load(file.path(), out);
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.pixels, nullptr);
        EXPECT_EQ(out.width, e.width); // a result of 0 is no failure: what was read is written
        EXPECT_EQ(out.height, e.height);
        EXPECT_EQ(out.bits, 0);
    }
}

TEST(PgmReader, MissingFileLeavesThePointerAlone) {
    unsigned char earlier = 0;
    read_result out;
    out.pixels = &earlier;
    load(testing::TempDir() + "no_such_image.pgm", out);
    EXPECT_EQ(out.result, -9);
    EXPECT_EQ(out.pixels, &earlier);
    EXPECT_EQ(out.width, -7);
    out.pixels = nullptr; // not ours to free
}

TEST(PgmReader, EarlierImageReplaced) {
    read_result out;
    load(data_file("ramp_size_line.pgm"), out);
    ASSERT_EQ(out.result, 64);
    load(data_file("depth16.pgm"), out); // the first image is freed, not leaked
    EXPECT_EQ(out.result, 32);
    EXPECT_EQ(out.bits, 16);
}

// Null arguments are refused without reading anything.
TEST(PgmReader, NullArgumentsAreRefused) {
    const std::string file = data_file("ramp_size_line.pgm");
    unsigned char* pixels = nullptr;
    int width = -7, height = -7, bits = -7;
    EXPECT_EQ(dev_load_img(nullptr, &pixels, &width, &height, &bits), -9);
    EXPECT_EQ(dev_load_img(file.c_str(), nullptr, &width, &height, &bits), -1);
    EXPECT_EQ(dev_load_img(file.c_str(), &pixels, nullptr, &height, &bits), -1);
    EXPECT_EQ(dev_load_img(file.c_str(), &pixels, &width, nullptr, &bits), -1);
    EXPECT_EQ(dev_load_img(file.c_str(), &pixels, &width, &height, nullptr), -1);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(width, -7);
}

// Only a regular file is an image: a device, a FIFO or a folder answers -9 at once (nothing
// waited on, nothing read) and leaves the pointer alone.
TEST(PgmReader, OnlyRegularFilesAreRead) {
    char pattern[] = "/tmp/kwpgm-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string fifo = dir + "/fifo.pgm", zero = dir + "/zero.pgm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& name : {fifo, zero, std::string("/dev/zero"), dir}) {
        unsigned char earlier = 0;
        read_result out;
        out.pixels = &earlier;
        load(name, out);
        EXPECT_EQ(out.result, -9) << name;
        EXPECT_EQ(out.pixels, &earlier) << name;
        out.pixels = nullptr; // not ours to free
    }
    std::remove(fifo.c_str());
    std::remove(zero.c_str());
    rmdir(dir.c_str());
}

} // namespace
