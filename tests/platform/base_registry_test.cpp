// The base library: buffer registry records and the microsecond timer.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "base_sim.h"
#include "kw_base.h"

namespace {

// Checks the registry that maps buffer ids to small records of 32-bit words, and the timer that
// measures microseconds from a stamp. Tests obtain ids through `make`, which remembers them so
// that `TearDown` can take them out of the registry shared by the whole process. An id that a test
// has already unregistered is passed again there, which relies on unknown ids being ignored.
class RegistryTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (long id : made) base_sim_unregister(id);
    }
    long make() {
        made.push_back(base_sim_register());
        return made.back();
    }
    std::vector<long> made;
};

// `offset` is in bytes, so 4 selects word 1. The id must be registered, since the record pointer
// is used untested.
int32_t& word(long id, int offset) {
    return static_cast<int32_t*>(BASE_GetAtBuffer(id))[offset / 4];
}

TEST_F(RegistryTest, NewRecordIsPositiveIdWithZeroedWords) {
    // Counts are compared with an earlier reading because the registry may already hold other
    // records.
    int before = base_sim_count();
    long id = make();
    EXPECT_GT(id, 0);
    EXPECT_NE(BASE_IsBufferExistent(id), 0);
    EXPECT_EQ(base_sim_count(), before + 1);
    const auto* record = static_cast<const int32_t*>(BASE_GetAtBuffer(id));
    ASSERT_NE(record, nullptr);
    for (int i = 0; i < BASE_REC_WORDS; ++i) EXPECT_EQ(record[i], 0) << "word " << i;
}

TEST_F(RegistryTest, UnknownIdsNameNothing) {
    for (long id : {-1L, 0L, 123456L}) {
        EXPECT_EQ(BASE_IsBufferExistent(id), 0) << id;
        EXPECT_EQ(BASE_GetAtBuffer(id), nullptr) << id;
    }
    int before = base_sim_count();
    base_sim_unregister(123456);
    EXPECT_EQ(base_sim_count(), before);
}

TEST_F(RegistryTest, RecordsAreSeparateAndStayPut) {
    long first = make();
    word(first, BASE_REC_DEVICE) = 40001;
    word(first, BASE_REC_MEMORY) = 1;
    word(first, BASE_REC_LINK) = 77;
    void* address = BASE_GetAtBuffer(first);
    std::set<long> ids{first};
    // With the first id this makes 201. Growing the registry must not move a record, or pointers
    // already handed out would dangle.
    for (int i = 0; i < 200; ++i) ids.insert(make());
    EXPECT_EQ(ids.size(), 201u) << "ids repeat";
    EXPECT_EQ(BASE_GetAtBuffer(first), address);
    EXPECT_EQ(word(first, BASE_REC_DEVICE), 40001);
    EXPECT_EQ(word(first, BASE_REC_MEMORY), 1);
    EXPECT_EQ(word(first, BASE_REC_LINK), 77);
    EXPECT_EQ(word(made.back(), BASE_REC_DEVICE), 0);
}

TEST_F(RegistryTest, UnregisteredIdIsGoneAndNotHandedOutAgainAtOnce) {
    long id = make();
    base_sim_unregister(id);
    EXPECT_EQ(BASE_IsBufferExistent(id), 0);
    EXPECT_EQ(BASE_GetAtBuffer(id), nullptr);
    // A host that still holds the old id must not reach the next buffer through it.
    EXPECT_NE(make(), id);
}

TEST(TimerTest, NullStampIsRefused) {
    EXPECT_EQ(StartTimer(nullptr), 0);
    EXPECT_EQ(ElapsedTime(nullptr, 0), 0);
}

TEST(TimerTest, CountsMicrosecondsSinceTheStamp) {
    timeval stamp{};
    ASSERT_EQ(StartTimer(&stamp), 1);
    EXPECT_GE(ElapsedTime(&stamp, 0), 0);
    // Move the stamp 2.5 s into the past instead of waiting.
    stamp.tv_sec -= 2;
    // Half a second is taken off without letting the microseconds go negative. From 200000 a whole
    // second is borrowed: three seconds less and 700000 is again 2.5 s earlier.
    if (stamp.tv_usec >= 500000) {
        stamp.tv_usec -= 500000;
    } else {
        stamp.tv_sec -= 1;
        stamp.tv_usec += 500000;
    }
    long elapsed = ElapsedTime(&stamp, 0);
    EXPECT_GE(elapsed, 2500000);
    // The minute of slack allows for a slow machine, yet a count in nanoseconds would exceed it,
    // and one in milliseconds would miss the lower bound.
    EXPECT_LT(elapsed, 2500000 + 60 * 1000000L) << "not microseconds";
}

} // namespace
