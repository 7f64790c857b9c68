// The imaging library's buffers: allocation over caller memory, children, inquiry and control,
// pixel access, release, and their registration in the base library.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "base_sim.h"
#include "ipl_sim.h"
#include "kw_base.h"
#include "kw_ipl.h"

namespace {

// Exercises the simulated imaging library from allocation to release, and checks the error code
// recorded for each kind of refusal. Buffers are laid over the fixture's own memory or over memory
// of the library, and every buffer also has a record in the base registry that both libraries read
// and write. The library's state is global, so it is reset around each test. The reset in
// `TearDown` runs before the fixture's memory is destroyed, so buffers left over by a test are
// gone by then.
class IplBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ipl_sim_reset(); }
    void TearDown() override { ipl_sim_reset(); }

    // A buffer over `memory`; 0 when the library refused it.
    long alloc(int width, int height, int pixel_type, void* memory, int planes = 2) {
        IPL_BUFATTR attr{-1, 2097152, memory};
        long id = -1;
        // 0 can stand for a refusal because ids handed out are positive.
        return IPL_BufAlloc2D(&id, width, height, planes, pixel_type, &attr) ? id : 0;
    }
    // Returns 0 when the child is refused, like `alloc`. A position is relative to the parent's
    // top left pixel.
    long child_of(long parent, int x, int y, int width, int height) {
        long id = -1;
        return IPL_BufAllocChild2D(&id, parent, x, y, 0, 0, 0, width, height) ? id : 0;
    }
    int inquire(long buf, int id) {
        // Starts from a value that no property here takes, so an inquiry that reports success
        // without writing anything is noticed.
        int value = -12345;
        EXPECT_EQ(IPL_BufInquire(buf, id, &value), 1) << "id " << id;
        return value;
    }
    // Large enough for the biggest buffer used here, 64 by 48 pixels of three bytes, which is 9216
    // bytes.
    std::vector<unsigned char> memory = std::vector<unsigned char>(64 * 48 * 3);
};

// Reads one word of the buffer's base record by byte offset. The buffer must still be registered,
// since a freed id has no record to read.
int32_t record_word(long buf, int offset) {
    return static_cast<const int32_t*>(BASE_GetAtBuffer(buf))[offset / 4];
}

struct geometry_case {
    int pixel_type, samples;
};

TEST_F(IplBufferTest, BufferOverCallerMemoryDescribesItself) {
    // Covers one, three and one sample per pixel. Lines are packed without padding, so the pitch
    // is 64, 192 and 64 bytes.
    for (geometry_case c : {geometry_case{1, 1}, geometry_case{3, 3}, geometry_case{15, 1}}) {
        SCOPED_TRACE(c.pixel_type);
        long buf = alloc(64, 48, c.pixel_type, memory.data());
        ASSERT_GT(buf, 0);
        EXPECT_EQ(inquire(buf, IPL_BUF_WIDTH), 64);
        EXPECT_EQ(inquire(buf, IPL_BUF_HEIGHT), 48);
        EXPECT_EQ(inquire(buf, IPL_BUF_SAMPLES), c.samples);
        EXPECT_EQ(inquire(buf, IPL_BUF_PIXELTYPE), c.pixel_type);
        EXPECT_EQ(inquire(buf, IPL_BUF_DEVICE), 0);
        int pitch = 0;
        unsigned char* pixels = nullptr;
        ASSERT_EQ(IPL_GetPtr(buf, 0, 0, 0, 0, &pitch, &pixels), 1);
        EXPECT_EQ(pixels, memory.data());
        EXPECT_EQ(pitch, 64 * c.samples);
        // Closes the access opened by `IPL_GetPtr`, because the library counts open accesses for
        // each buffer.
        EXPECT_EQ(IPL_ReleasePtr(buf, 0, 0, 0, 0), 1);
        EXPECT_NE(BASE_IsBufferExistent(buf), 0);
        EXPECT_EQ(record_word(buf, BASE_REC_MEMORY), 1);
        EXPECT_EQ(IPL_BufFree(buf), 1);
    }
    EXPECT_EQ(ipl_sim_buffer_count(), 0);
}

TEST_F(IplBufferTest, RefusedAllocationRecordsCodeAndMakesNothing) {
    // Each row departs from an accepted call in one respect, so the expected code can be put down
    // to that argument. In the last row the line would take 1073741823 * 3 bytes, which exceeds
    // INT_MAX, so the size has to be checked without overflowing an int.
    struct bad_alloc_case {
        const char* what;
        long kind, flags;
        bool memory;
        int width, height, planes, pixel_type, code;
    } cases[] = {
        {"planes 1", -1, 2097152, true, 8, 8, 1, 1, -3},
        {"kind 0", 0, 2097152, true, 8, 8, 2, 1, -3},
        {"flags 0", -1, 0, true, 8, 8, 2, 1, -3},
        {"no memory", -1, 2097152, false, 8, 8, 2, 1, -101},
        {"pixel type 2", -1, 2097152, true, 8, 8, 2, 2, -4},
        {"width 0", -1, 2097152, true, 0, 8, 2, 1, -104},
        {"height -1", -1, 2097152, true, 8, -1, 2, 15, -104},
        {"RGB line above INT_MAX bytes", -1, 2097152, true, INT_MAX / 2, 1, 2, 3, -104},
    };
    // Taken before the refusals to show that a failed allocation leaves no record behind in the
    // base library.
    int registered = base_sim_count();
    for (const bad_alloc_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the code of the row before, which could otherwise pass for this one's.
        IPL_SetErrorCode(0);
        IPL_BUFATTR attr{c.kind, c.flags, c.memory ? memory.data() : nullptr};
        long id = -1;
        EXPECT_EQ(IPL_BufAlloc2D(&id, c.width, c.height, c.planes, c.pixel_type, &attr), 0);
        EXPECT_EQ(IPL_GetErrorCode2(), c.code);
        // A refusal must leave the caller's id untouched.
        EXPECT_EQ(id, -1);
    }
    // A missing attribute block cannot be written as a table row, so it is tried separately.
    long id = -1;
    EXPECT_EQ(IPL_BufAlloc2D(&id, 8, 8, 2, 1, nullptr), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -3);
    EXPECT_EQ(ipl_sim_buffer_count(), 0);
    EXPECT_EQ(base_sim_count(), registered);
}

TEST_F(IplBufferTest, ChildLiesAtItsPositionWithTheParentsPitch) {
    long parent = alloc(64, 48, IPL_PIXEL_RGB24, memory.data());
    long child = child_of(parent, 5, 7, 20, 10);
    ASSERT_GT(child, 0);
    EXPECT_NE(child, parent);
    EXPECT_EQ(inquire(child, IPL_BUF_WIDTH), 20);
    EXPECT_EQ(inquire(child, IPL_BUF_HEIGHT), 10);
    EXPECT_EQ(inquire(child, IPL_BUF_PIXELTYPE), IPL_PIXEL_RGB24);
    int pitch = 0;
    unsigned char* pixels = nullptr;
    ASSERT_EQ(IPL_GetPtr(child, 0, 0, 0, 0, &pitch, &pixels), 1);
    EXPECT_EQ(pitch, 64 * 3);
    // A child has no pixels of its own. It starts 7 lines of 192 bytes and 5 pixels of 3 bytes
    // into the parent, at byte 1359, and steps by the parent's pitch.
    EXPECT_EQ(pixels, memory.data() + 7 * 64 * 3 + 5 * 3);
    EXPECT_EQ(record_word(child, BASE_REC_MEMORY), 1);
}

TEST_F(IplBufferTest, ChildThatDoesNotFitIsRefused) {
    long parent = alloc(64, 48, IPL_PIXEL_GREY8, memory.data());
    struct fit_case {
        // The rows go just past each border, such as 1 + 64 columns of 64 or 40 + 9 lines of 48,
        // and then try negative positions and empty sizes. With INT_MAX as x, adding the width in
        // int would overflow, so the bounds test must not rely on that sum.
        int x, y, width, height;
    } cases[] = {{0, 0, 65, 48}, {0, 0, 64, 49}, {1, 0, 64, 1}, {0, 40, 8, 9},     {-1, 0, 8, 8},
                 {0, -1, 8, 8},  {0, 0, 0, 8},   {0, 0, 8, 0},  {INT_MAX, 0, 8, 8}};
    for (fit_case c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.x << "," << c.y << " " << c.width << "x" << c.height);
        EXPECT_EQ(child_of(parent, c.x, c.y, c.width, c.height), 0);
        EXPECT_EQ(IPL_GetErrorCode2(), -104);
    }
    EXPECT_GT(child_of(parent, 0, 0, 64, 48), 0) << "the whole parent fits";
    // An unknown parent has a code of its own, -5, and is not reported as a bad size.
    EXPECT_EQ(child_of(987654, 0, 0, 8, 8), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -5);
}

TEST_F(IplBufferTest, ParentFreedBeforeItsChildLeavesTheChildWorking) {
    long parent = 0;
    // The library owns this memory, unlike the fixture's, so its lifetime depends on the buffers
    // that use it.
    ASSERT_EQ(ipl_sim_alloc_image(&parent, 16, 16, IPL_PIXEL_GREY8), 1);
    long child = child_of(parent, 8, 8, 8, 8);
    ASSERT_EQ(IPL_BufFree(parent), 1);
    EXPECT_EQ(BASE_IsBufferExistent(parent), 0);
    EXPECT_EQ(IPL_BufInquire(parent, IPL_BUF_WIDTH, &parent), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -5);
    int pitch = 0;
    unsigned char* pixels = nullptr;
    ASSERT_EQ(IPL_GetPtr(child, 0, 0, 0, 0, &pitch, &pixels), 1);
    // This is the child's last pixel and also the last byte of the parent's 16 by 16 image, at 136
    // + 7 * 16 + 7 = 255.
    pixels[7 * pitch + 7] = 200; // the library's memory lives on with the child
    EXPECT_EQ(IPL_ReleasePtr(child, 0, 0, 0, 0), 1);
    EXPECT_EQ(IPL_BufFree(child), 1);
    EXPECT_EQ(ipl_sim_buffer_count(), 0);
}

TEST_F(IplBufferTest, FreeingUnknownOrFreedIdFails) {
    long buf = alloc(8, 8, IPL_PIXEL_GREY8, memory.data());
    ASSERT_EQ(IPL_BufFree(buf), 1);
    // The freed id must fail like one that never existed, so a second free cannot hit another
    // buffer.
    for (long id : {buf, -1L, 0L}) {
        IPL_SetErrorCode(0);
        EXPECT_EQ(IPL_BufFree(id), 0) << id;
        EXPECT_EQ(IPL_GetErrorCode2(), -5);
    }
}

TEST_F(IplBufferTest, DeviceIdIsTheRecordsWordAtOffsetFour) {
    long buf = alloc(8, 8, IPL_PIXEL_GREY8, memory.data());
    // Written straight into the base record, past the imaging library. The inquiry must see it,
    // and the control call below must change the same word, so neither side may keep a separate
    // copy.
    static_cast<int32_t*>(BASE_GetAtBuffer(buf))[BASE_REC_DEVICE / 4] = 40007;
    EXPECT_EQ(inquire(buf, IPL_BUF_DEVICE), 40007);
    int owner = 40123;
    ASSERT_EQ(IPL_BufControl(buf, IPL_BUF_DEVICE, &owner), 1);
    EXPECT_EQ(record_word(buf, BASE_REC_DEVICE), 40123);
}

TEST_F(IplBufferTest, ColourValuesStartNeutralAndCanBeSet) {
    long buf = alloc(8, 8, IPL_PIXEL_BAYER8, memory.data());
    // Indexed by distance from the red gain, so the seven ids must stay consecutive and in this
    // order.
    const double neutral[7] = {1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
    for (int id = IPL_BUF_RED_GAIN; id <= IPL_BUF_DIG_GAIN; ++id) {
        double value = -1.0;
        ASSERT_EQ(IPL_BufInquire(buf, id, &value), 1);
        EXPECT_EQ(value, neutral[id - IPL_BUF_RED_GAIN]) << "id " << id;
        // A multiple of a quarter is exact in a double, which allows comparison for equality, and
        // it differs from id to id.
        double set = 0.25 * id;
        ASSERT_EQ(IPL_BufControl(buf, id, &set), 1);
        ASSERT_EQ(IPL_BufInquire(buf, id, &value), 1);
        EXPECT_EQ(value, set);
    }
    EXPECT_EQ(inquire(buf, IPL_BUF_PARITY), 0);
    for (int parity = 0; parity < 4; ++parity) {
        ASSERT_EQ(IPL_BufControl(buf, IPL_BUF_PARITY, &parity), 1);
        EXPECT_EQ(inquire(buf, IPL_BUF_PARITY), parity);
    }
}

TEST_F(IplBufferTest, ChildAtOddPositionSeesTheShiftedMosaic) {
    long parent = alloc(16, 16, IPL_PIXEL_BAYER8, memory.data());
    // Sets the parent's pattern explicitly, so the expected child values do not depend on the
    // default.
    int parity = 0;
    ASSERT_EQ(IPL_BufControl(parent, IPL_BUF_PARITY, &parity), 1);
    // RGGB seen from column 1 is GRBG, from row 1 GBRG, from both BGGR.
    struct shift_case {
        // Starting from parity 0, an odd column adds 1 and an odd row adds 2. Even shifts change
        // nothing, so (3, 2) gives 1 and (2, 4) gives 0.
        int x, y, parity;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 3}, {2, 4, 0}, {3, 2, 1}};
    for (shift_case c : cases) {
        long child = child_of(parent, c.x, c.y, 4, 4);
        EXPECT_EQ(inquire(child, IPL_BUF_PARITY), c.parity) << c.x << "," << c.y;
    }
}

TEST_F(IplBufferTest, UnknownOrFixedPropertiesAreRefused) {
    long buf = alloc(8, 8, IPL_PIXEL_GREY8, memory.data());
    int value = 1;
    // Ids the library does not know give -8, for reading and writing alike.
    for (int id : {2, 3, 5, 33, 35, 199, 208, -1}) {
        EXPECT_EQ(IPL_BufInquire(buf, id, &value), 0) << id;
        EXPECT_EQ(IPL_GetErrorCode2(), -8);
        EXPECT_EQ(IPL_BufControl(buf, id, &value), 0) << id;
        EXPECT_EQ(IPL_GetErrorCode2(), -8);
    }
    // These can be read but are fixed at allocation, so writing them gives -7 and not the code for
    // an unknown id.
    for (int id : {IPL_BUF_WIDTH, IPL_BUF_HEIGHT, IPL_BUF_SAMPLES, IPL_BUF_PIXELTYPE}) {
        EXPECT_EQ(IPL_BufControl(buf, id, &value), 0) << id;
        EXPECT_EQ(IPL_GetErrorCode2(), -7);
    }
    // The refused write offered 1, and the width must still be 8.
    EXPECT_EQ(inquire(buf, IPL_BUF_WIDTH), 8);
    // The values just outside the accepted range of 0 to 3.
    for (int parity : {-1, 4}) {
        EXPECT_EQ(IPL_BufControl(buf, IPL_BUF_PARITY, &parity), 0);
        EXPECT_EQ(IPL_GetErrorCode2(), -3);
    }
    // A gain has to be finite. NaN needs a test of its own, since it compares false with any
    // limit.
    for (double gain : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(IPL_BufControl(buf, IPL_BUF_RED_GAIN, &gain), 0);
        EXPECT_EQ(IPL_GetErrorCode2(), -3);
    }
    EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, nullptr), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -3);
    EXPECT_EQ(IPL_BufInquire(4242, IPL_BUF_WIDTH, &value), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -5);
    EXPECT_EQ(IPL_BufControl(4242, IPL_BUF_RED_GAIN, &value), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -5);
}

TEST_F(IplBufferTest, PixelAccessPairsGetWithRelease) {
    long buf = alloc(10, 4, IPL_PIXEL_GREY8, memory.data());
    int pitch = 0;
    unsigned char* pixels = nullptr;
    // Nothing has been opened yet, so there is no access to release.
    EXPECT_EQ(IPL_ReleasePtr(buf, 0, 0, 0, 0), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -6);
    ASSERT_EQ(IPL_GetPtr(buf, 3, 2, 0, 0, &pitch, &pixels), 1);
    EXPECT_EQ(pixels, memory.data() + 2 * 10 + 3);
    ASSERT_EQ(IPL_GetPtr(buf, 0, 0, 0, 0, &pitch, &pixels), 1);
    // Two accesses are open, so two releases succeed and the third fails. The first access was
    // opened at (3, 2) yet is released with zeros, so the calls are paired by count and not by
    // position.
    EXPECT_EQ(IPL_ReleasePtr(buf, 0, 0, 0, 0), 1);
    EXPECT_EQ(IPL_ReleasePtr(buf, 0, 0, 0, 0), 1);
    EXPECT_EQ(IPL_ReleasePtr(buf, 0, 0, 0, 0), 0);
    // Column 10 is the first one outside a buffer 10 pixels wide.
    EXPECT_EQ(IPL_GetPtr(buf, 10, 0, 0, 0, &pitch, &pixels), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -104);
    EXPECT_EQ(IPL_GetPtr(buf, 0, 0, 0, 0, nullptr, &pixels), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -3);
    EXPECT_EQ(IPL_GetPtr(777, 0, 0, 0, 0, &pitch, &pixels), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -5);
}

TEST_F(IplBufferTest, SimulatedHostImageHasZeroedMemoryOfItsOwn) {
    long buf = 0;
    ASSERT_EQ(ipl_sim_alloc_image(&buf, 7, 3, IPL_PIXEL_RGB24), 1);
    EXPECT_GT(buf, 0);
    EXPECT_EQ(record_word(buf, BASE_REC_MEMORY), 1);
    int pitch = 0;
    unsigned char* pixels = nullptr;
    ASSERT_EQ(IPL_GetPtr(buf, 0, 0, 0, 0, &pitch, &pixels), 1);
    // Seven pixels of three bytes, with no padding, so the three lines checked below take 63
    // bytes.
    EXPECT_EQ(pitch, 21);
    for (int i = 0; i < 21 * 3; ++i) EXPECT_EQ(pixels[i], 0) << i;
    EXPECT_EQ(ipl_sim_alloc_image(&buf, 7, 0, IPL_PIXEL_GREY8), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -104);
    EXPECT_EQ(ipl_sim_alloc_image(&buf, 7, 3, 9), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -4);
    // Just the first image exists, so the two refused ones left nothing behind.
    EXPECT_EQ(ipl_sim_buffer_count(), 1);
}

// Each checked call of the library, made with arguments that would succeed.
struct named_call {
    const char* name;
    std::function<int(long buf)> call;
};

// Arms a failure for one call at a time and runs all the others first, which must neither fail nor
// use it up. The armed call then has to fail once with the given code and succeed on the next try.
// The entries share `buf`, the open accesses and the spare buffers, so every round has to stock up
// before it starts.
TEST_F(IplBufferTest, InjectedFailureFiresForTheNamedCallOnly) {
    int value = 0;
    double gain = 1.0;
    int pitch = 0;
    unsigned char* pixels = nullptr;
    std::vector<unsigned char> pixels_rgb(4 * 4 * 3);
    std::vector<long> spare; // buffers for IPL_BufFree to take
    const named_call calls[] = {
        {"IPL_BufAlloc2D",
         [&](long) {
             IPL_BUFATTR attr{-1, 2097152, pixels_rgb.data()};
             long id = 0;
             return IPL_BufAlloc2D(&id, 4, 4, 2, IPL_PIXEL_RGB24, &attr);
         }},
        {"IPL_BufAllocChild2D",
         [&](long buf) {
             long id = 0;
             return IPL_BufAllocChild2D(&id, buf, 0, 0, 0, 0, 0, 2, 2);
         }},
        {"IPL_BufInquire", [&](long buf) { return IPL_BufInquire(buf, IPL_BUF_WIDTH, &value); }},
        {"IPL_BufControl", [&](long buf) { return IPL_BufControl(buf, IPL_BUF_RED_GAIN, &gain); }},
        {"IPL_BufWhiteBalance", [&](long buf) { return IPL_BufWhiteBalance(buf); }},
        {"IPL_GetPtr", [&](long buf) { return IPL_GetPtr(buf, 0, 0, 0, 0, &pitch, &pixels); }},
        {"IPL_ReleasePtr", [&](long buf) { return IPL_ReleasePtr(buf, 0, 0, 0, 0); }},
        {"IPL_BufFree",
         [&](long) {
             // The id is taken off the list before the free, so an injected failure uses one up as
             // well. That is why the round that arms this call needs two spares.
             long id = spare.back();
             spare.pop_back();
             return IPL_BufFree(id);
         }},
    };
    long buf = alloc(4, 4, IPL_PIXEL_RGB24, memory.data());
    for (const named_call& armed : calls) {
        SCOPED_TRACE(armed.name);
        // Made before arming, so that no other call consumes the armed failure: an access
        // for each IPL_ReleasePtr and a buffer for each IPL_BufFree of this round.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(IPL_GetPtr(buf, 0, 0, 0, 0, &pitch, &pixels), 1);
            spare.push_back(child_of(buf, 0, 0, 1, 1));
        }
        // Takes the name of the call, the code to record and how many times to fail.
        ipl_sim_fail(armed.name, -9, 1);
        for (const named_call& other : calls) {
            // Both references point into the same array, so comparing addresses tells the armed
            // entry from the rest.
            if (&other != &armed) {
                EXPECT_EQ(other.call(buf), 1) << other.name;
            }
        }
        // Cleared so that -9 can come from the armed call alone.
        IPL_SetErrorCode(0);
        EXPECT_EQ(armed.call(buf), 0);
        EXPECT_EQ(IPL_GetErrorCode2(), -9);
        EXPECT_EQ(armed.call(buf), 1) << "once means once";
    }
}

TEST_F(IplBufferTest, InjectedFailureCountsTimesOrHoldsUntilLifted) {
    long buf = alloc(4, 4, IPL_PIXEL_GREY8, memory.data());
    int value = 0;
    // A count of 2 fails two calls and then lifts itself.
    ipl_sim_fail("IPL_BufInquire", -62, 2);
    EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, &value), 0);
    EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, &value), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), -62);
    EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, &value), 1);
    // A count of -1 has no end and holds until it is lifted by the call with a count of 0 below.
    ipl_sim_fail("IPL_BufInquire", -7, -1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, &value), 0);
    ipl_sim_fail("IPL_BufInquire", 0, 0);
    EXPECT_EQ(IPL_BufInquire(buf, IPL_BUF_WIDTH, &value), 1);
}

TEST_F(IplBufferTest, ResetFreesBuffersLiftsFailuresAndClearsTheCode) {
    int registered = base_sim_count();
    long buf = alloc(4, 4, IPL_PIXEL_GREY8, memory.data());
    // The child is left allocated so that the reset has to free a parent and its child together.
    child_of(buf, 0, 0, 2, 2);
    ipl_sim_fail("IPL_BufAlloc2D", -9, -1);
    // Shows that the failure is in force and leaves -9 as the code. Without this, the success and
    // the zero code after the reset would prove nothing.
    EXPECT_EQ(alloc(4, 4, IPL_PIXEL_GREY8, memory.data()), 0);
    ipl_sim_reset();
    EXPECT_EQ(ipl_sim_buffer_count(), 0);
    EXPECT_EQ(base_sim_count(), registered);
    EXPECT_EQ(BASE_IsBufferExistent(buf), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), 0);
    EXPECT_GT(alloc(4, 4, IPL_PIXEL_GREY8, memory.data()), 0);
}

} // namespace
