// Image files as the reader takes them: every format and colour type of the sample images
// (made by zint and ImageMagick) gives the same grey picture, damaged and unusable files are
// refused with their fault, and the pixel budget holds whatever the format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kw_reader.h"

namespace {

const std::string data = KW_TEST_DATA "/images"; // tests/reader/data/make_images.sh

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool needs_png(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

bool needs_jpeg(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
}

// What a build without the format's library says instead of reading the file.
const char* missing_library(const std::string& name) {
    if (needs_png(name) && !KW_HAVE_PNG) return "install libpng-dev";
    if (needs_jpeg(name) && !KW_HAVE_JPEG) return "install libjpeg62-turbo-dev";
    return nullptr;
}

// Pixels on the other side of mid-grey than in `reference`.
std::size_t flipped(const grey_image& image, const grey_image& reference) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        count += (image.pixels[i] < 128) != (reference.pixels[i] < 128);
    return count;
}

TEST(ImageFile, EveryFormatAndColourTypeGivesTheSameGreyPicture) {
    grey_image reference;
    std::string error;
    ASSERT_TRUE(kw_reader::read_image_file(data + "/label.pgm", reference, error)) << error;
    ASSERT_EQ(reference.width, 594);
    ASSERT_EQ(reference.height, 24);
    const struct {
        const char* name;
        bool exact; // the same grey levels as the PGM (no lossy compression on the way)
    } rows[] = {
        {"label_plain.pgm", true},   {"label.png", true},
        {"label_grey.png", true},    {"label_colour16.png", false},
        {"label_alpha.png", true},   {"label_grey.jpg", false},
        {"label_colour.jpg", false}, {"label_progressive.jpg", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        grey_image image;
        const bool read = kw_reader::read_image_file(data + "/" + row.name, image, error);
        if (const char* install = missing_library(row.name)) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(contains(error, install)) << error;
            continue;
        }
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(image.width, reference.width);
        ASSERT_EQ(image.height, reference.height);
        if (row.exact)
            EXPECT_EQ(image.pixels, reference.pixels);
        else
            EXPECT_EQ(flipped(image, reference), 0u); // navy bars dark, yellow spaces light
    }
}

TEST(ImageFile, SixteenBitGreyPngScalesLinearlyLikePgm) {
    // 0x0000, 0x4040, 0x8080, 0xffff: the top byte, as an 8-bit file or a PGM of 65535 levels,
    // whether the file says nothing of its encoding or says sRGB.
    for (const char* name : {"grey16.png", "grey16_srgb.png"}) {
        SCOPED_TRACE(name);
        grey_image image;
        std::string error;
        const bool read = kw_reader::read_image_file(data + "/" + name, image, error);
        if (!KW_HAVE_PNG) GTEST_SKIP() << "built without libpng: " << error;
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(image.width, 4);
        ASSERT_EQ(image.height, 1);
        EXPECT_EQ(image.pixels, (std::vector<unsigned char>{0, 64, 128, 255}));
    }
}

TEST(ImageFile, DamagedAndUnusableFilesAreRefusedWithTheirFault) {
    const struct {
        const char* name;
        const char* error;
    } rows[] = {
        {"cut.png", "PNG image not readable"},
        {"crc.png", "PNG image not readable"},
        {"huge.png", "PNG image of 32768x32768 pixels is above the budget of 67108864 pixels"},
        {"cut.jpg", "JPEG image damaged: Premature end of JPEG file"},
        {"garbage.jpg", "JPEG image damaged: Corrupt JPEG data"},
        {"cmyk.jpg", "JPEG image not readable: Unsupported color conversion request"},
        {"huge.jpg", "JPEG image of 32768x32768 pixels is above the budget of 67108864 pixels"},
        {"colour.ppm", "not an image of a format this build reads (PGM (P5, P2)"},
        {"not_an_image.gif", "not an image of a format this build reads"},
        {"no_such_file", "No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        grey_image image;
        std::string error;
        EXPECT_FALSE(kw_reader::read_image_file(data + "/" + row.name, image, error));
        const char* install = missing_library(row.name);
        EXPECT_TRUE(contains(error, install ? install : row.error)) << error;
        EXPECT_EQ(error.rfind(data + "/" + row.name + ": ", 0), 0u) << error;
        EXPECT_EQ(image.width, 0);
    }
}

// The budget counts pixels, whatever the format; a header alone announcing a huge image is
// refused before anything is read behind it.
TEST(ImageFile, PixelBudgetHoldsForEveryFormat) {
    const long long pixels = 594 * 24;
    for (const char* name : {"label.pgm", "label_plain.pgm", "label.png", "label_grey.jpg"}) {
        SCOPED_TRACE(name);
        if (missing_library(name)) continue;
        grey_image image;
        std::string error;
        EXPECT_TRUE(kw_reader::read_image_file(data + "/" + name, image, error, pixels)) << error;
        EXPECT_FALSE(kw_reader::read_image_file(data + "/" + name, image, error, pixels - 1));
        EXPECT_TRUE(contains(error, "594x24 pixels is above the budget of 14255 pixels")) << error;
    }
    char folder[] = "/tmp/kw-image-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string huge = std::string(folder) + "/huge.pgm";
    std::ofstream(huge, std::ios::binary) << "P5\n32768 32768\n65535\n";
    grey_image image;
    std::string error;
    EXPECT_FALSE(kw_reader::read_image_file(huge, image, error));
    EXPECT_TRUE(contains(error, "PGM image of 32768x32768 pixels is above the budget")) << error;
    unlink(huge.c_str());
    rmdir(folder);
}

} // namespace
