// Inputs that the fuzz targets found, kept as tests of what the plug-ins must do with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kw_device.h"

namespace {

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PgmFindings : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kwfind-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        file = pattern;
    }
    void TearDown() override { std::remove(file.c_str()); }

    std::string file;
};

// Headers whose width x height x bits cannot make an int-sized image, the fuzzer's own find
// among them: the size computation must not overflow, and the image is refused.
TEST_F(PgmFindings, SizesBeyondAnyImageAreRefused) {
    const std::string found =
        read_bytes(std::string(KW_SOURCE_DIR) + "/fuzz/corpus/pgm/finding_size_overflow");
    ASSERT_FALSE(found.empty());
    const std::string cases[] = {
        found,
        "P5\n# c\n2147483647 2147483647 65535\n",
        "P5\n# c\n2147483647\n2147483647\n255\n",
        "P5\n# c\n65536 65536 255\n",
    };
    for (const std::string& image : cases) {
        SCOPED_TRACE(image.substr(0, 40));
        std::ofstream(file, std::ios::binary) << image;
        unsigned char* pixels = static_cast<unsigned char*>(std::malloc(4)); // an earlier image
        int width = -7, height = -7, bits = -7;
        EXPECT_EQ(dev_load_img(file.c_str(), &pixels, &width, &height, &bits), -1);
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
        EXPECT_EQ(bits, -7);
        std::free(pixels);
    }
}

// A host may put any 32-bit number into a range kind; beyond the nine kinds it is copied as
// an entry without range, and releasing the list reports it.
TEST(CapsListFindings, RangeKindBeyondTheEnumerationIsCopiedWithoutRange) {
    DSTR_PROPERTY_LIST previous{};
    previous.id = 500;
    char name[] = "host capability";
    previous.name = name;
    const int32_t kind = static_cast<int32_t>(4272422566u);
    std::memcpy(&previous.range_type, &kind, sizeof kind);
    unsigned char range[32] = {};
    previous.range = range;

    long count = 1;
    DSTR_PROPERTY_LIST* list = nullptr;
    EXPECT_EQ(BuildList(40000, &previous, &count, &list), 0); // the range could not be copied
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 14);
    EXPECT_EQ(list[0].id, 500);
    EXPECT_STREQ(list[0].name, "host capability");
    EXPECT_EQ(list[0].range, nullptr);
    int32_t copied_kind;
    std::memcpy(&copied_kind, &list[0].range_type, sizeof copied_kind);
    EXPECT_EQ(copied_kind, kind);
    EXPECT_EQ(FreeList(list, count), 0);
}

} // namespace
