// Grey-world white balance: Bayer mosaics of each parity, RGB images, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipl_sim.h"
#include "kw_ipl.h"

namespace {

// Checks a balance that scales red and blue to the mean of green, stores the gains on the buffer
// and rewrites the pixels in place. A test allocates an image, writes its samples through the
// shared pixels pointer, runs the balance, then reads back gains and samples. Since pixels belongs
// to the image allocated last, a test that needs an earlier image's samples must not allocate
// another in between. The simulation is reset around every test, so buffers and error codes do not
// carry over.
class WhiteBalanceTest : public ::testing::Test {
protected:
    void SetUp() override { ipl_sim_reset(); }
    void TearDown() override { ipl_sim_reset(); }

    // Leaves the address of the first sample in pixels and returns the buffer number. The pointer
    // is still used after the release, because the simulated buffer stays in place until it is
    // freed or reset. The pitch is dropped: the tests index with y * width, so they rely on lines
    // without padding.
    long image(int width, int height, int pixel_type) {
        long buf = 0;
        EXPECT_EQ(ipl_sim_alloc_image(&buf, width, height, pixel_type), 1);
        int pitch = 0;
        EXPECT_EQ(IPL_GetPtr(buf, 0, 0, 0, 0, &pitch, &pixels), 1);
        EXPECT_EQ(IPL_ReleasePtr(buf, 0, 0, 0, 0), 1);
        return buf;
    }
    double value(long buf, int id) {
        // Starts at a value that no expected gain or offset has, so an inquiry that writes nothing
        // cannot pass for a result.
        double v = -1.0;
        EXPECT_EQ(IPL_BufInquire(buf, id, &v), 1) << id;
        return v;
    }
    int parity(long buf) {
        int v = -1;
        EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_PARITY, &v), 1);
        return v;
    }
    void expect_colour(long buf, double red, double green, double blue) {
        EXPECT_DOUBLE_EQ(value(buf, IPL_BUF_RED_GAIN), red);
        EXPECT_DOUBLE_EQ(value(buf, IPL_BUF_GREEN_GAIN), green);
        EXPECT_DOUBLE_EQ(value(buf, IPL_BUF_BLUE_GAIN), blue);
        EXPECT_EQ(value(buf, IPL_BUF_RED_OFFSET), 0.0);
        EXPECT_EQ(value(buf, IPL_BUF_GREEN_OFFSET), 0.0);
        EXPECT_EQ(value(buf, IPL_BUF_BLUE_OFFSET), 0.0);
        EXPECT_EQ(value(buf, IPL_BUF_DIG_GAIN), 1.0);
    }
    // Paints a mosaic from its 2 x 2 cell, e.g. "RGGB" (top row, then bottom row).
    void paint_mosaic(int width, int height, const char* cell, unsigned char r, unsigned char g,
                      unsigned char b) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The parities of row and column pick the letter: x = 3, y = 2 gives index 0 * 2 +
                // 1 = 1, which is G in "RGGB".
                char colour = cell[(y % 2) * 2 + x % 2];
                pixels[y * width + x] = colour == 'R' ? r : colour == 'G' ? g : b;
            }
    }
    unsigned char* pixels = nullptr;
};

// Pairs a parity number with the 2 x 2 cell it stands for; the cell also serves as the name of the
// test instance.
struct mosaic_case {
    int parity;
    const char* cell;
};

class MosaicTest : public WhiteBalanceTest, public ::testing::WithParamInterface<mosaic_case> {};

TEST_P(MosaicTest, GainsBringRedAndBlueToTheGreenMean) {
    long buf = image(8, 6, IPL_PIXEL_BAYER8);
    int p = GetParam().parity;
    ASSERT_EQ(IPL_BufControl(buf, IPL_BUF_PARITY, &p), 1);
    paint_mosaic(8, 6, GetParam().cell, 50, 100, 200);
    ASSERT_EQ(IPL_BufWhiteBalance(buf), 1);
    // Green averages 100, so red needs 100 / 50 = 2 and blue 100 / 200 = 0.5. With flat channels
    // every sample then lands on exactly 100.
    expect_colour(buf, 2.0, 1.0, 0.5);
    EXPECT_EQ(parity(buf), p);
    for (int i = 0; i < 8 * 6; ++i) ASSERT_EQ(pixels[i], 100) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Parities, MosaicTest,
                         ::testing::Values(mosaic_case{0, "RGGB"}, mosaic_case{1, "GRBG"},
                                           mosaic_case{2, "GBRG"}, mosaic_case{3, "BGGR"}),
                         [](const ::testing::TestParamInfo<mosaic_case>& info) {
                             return std::string(info.param.cell);
                         });

TEST_F(WhiteBalanceTest, MosaicIsReadWithTheBuffersParity) {
    long buf = image(4, 4, IPL_PIXEL_BAYER8);
    paint_mosaic(4, 4, "RGGB", 50, 100, 200);
    int p = 3; // the buffer claims BGGR: what it takes for red is blue
    ASSERT_EQ(IPL_BufControl(buf, IPL_BUF_PARITY, &p), 1);
    ASSERT_EQ(IPL_BufWhiteBalance(buf), 1);
    // The 200s are taken for red and the 50s for blue, so the gains come out swapped: 100 / 200 =
    // 0.5 and 100 / 50 = 2.
    expect_colour(buf, 0.5, 1.0, 2.0);
}

TEST_F(WhiteBalanceTest, ChildOnAnOddColumnBalancesItsOwnWindowOnly) {
    long parent = image(8, 4, IPL_PIXEL_BAYER8);
    paint_mosaic(8, 4, "RGGB", 50, 100, 200);
    long child = 0;
    // The child is 4 x 4 and starts at column 1, row 0 of the parent. Its first row therefore
    // begins G R, which is GRBG, so its parity must become 1 although the parent was painted as
    // RGGB.
    ASSERT_EQ(IPL_BufAllocChild2D(&child, parent, 1, 0, 0, 0, 0, 4, 4), 1);
    ASSERT_EQ(IPL_BufWhiteBalance(child), 1);
    expect_colour(child, 2.0, 1.0, 0.5);
    EXPECT_EQ(parity(child), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 1 && x < 5;
            char colour = "RGGB"[(y % 2) * 2 + x % 2];
            int before = colour == 'R' ? 50 : colour == 'G' ? 100 : 200;
            // The child shares the parent's memory, so the change shows in columns 1 to 4 of the
            // parent, while the columns on either side keep their painted values.
            EXPECT_EQ(pixels[y * 8 + x], inside ? 100 : before) << x << "," << y;
        }
    // Gains belong to the buffer that was balanced; the parent's stay neutral even though some of
    // its samples changed.
    expect_colour(parent, 1.0, 1.0, 1.0);
}

TEST_F(WhiteBalanceTest, RgbImageIsBalancedPerSampleAndClipped) {
    long buf = image(2, 1, IPL_PIXEL_RGB24);
    // Red averages 100 and blue 50 against green 200; red's second pixel clips at 255.
    const unsigned char before[6] = {20, 200, 50, 180, 200, 50};
    for (int i = 0; i < 6; ++i) pixels[i] = before[i];
    ASSERT_EQ(IPL_BufWhiteBalance(buf), 1);
    expect_colour(buf, 2.0, 1.0, 4.0);
    // Red 20 * 2 = 40 and 180 * 2 = 360, held at 255; blue 50 * 4 = 200. The means are taken
    // before clipping, so the red gain stays exactly 2.
    const unsigned char after[6] = {40, 200, 200, 255, 200, 200};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], after[i]) << i;
}

TEST_F(WhiteBalanceTest, DarkImageKeepsNeutralGains) {
    long buf = image(4, 4, IPL_PIXEL_BAYER8);
    // Nothing is painted, so there is no channel level to form a ratio from. The gain of 3 set
    // beforehand shows that the balance writes 1 itself instead of leaving the old value.
    double red = 3.0;
    ASSERT_EQ(IPL_BufControl(buf, IPL_BUF_RED_GAIN, &red), 1);
    ASSERT_EQ(IPL_BufWhiteBalance(buf), 1);
    expect_colour(buf, 1.0, 1.0, 1.0);
}

TEST_F(WhiteBalanceTest, GreyImageAndUnknownBufferAreRefused) {
    long grey = image(4, 4, IPL_PIXEL_GREY8);
    double red = 3.0;
    ASSERT_EQ(IPL_BufControl(grey, IPL_BUF_RED_GAIN, &red), 1);
    EXPECT_EQ(IPL_BufWhiteBalance(grey), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -4);
    EXPECT_EQ(value(grey, IPL_BUF_RED_GAIN), 3.0) << "a refused balance changes nothing";
    // A number that was never allocated has its own error code, distinct from that of a buffer of
    // the wrong pixel type.
    EXPECT_EQ(IPL_BufWhiteBalance(31337), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -5);
}

} // namespace
