// Capability lists: the device's announced list as the host reads it, and the helpers that
// copy, merge, search and release lists (deep copies of every range kind, allocation failures).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dev_state.h"
#include "device_fixture.h"
#include "kw_device.h"
#include "kw_device_caps.h"
#include "kw_ipl.h"
#include "seams.h"

namespace {

// ---- Building lists on the heap as a host would (released with FreeList) -------------------

char* heap_text(const char* text) {
    // One byte more than strlen, for the terminating zero. The memory comes from malloc, so it can
    // be given back with free.
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

// The copy is flat: pointers inside the record are taken over as they are. Arrays and texts named
// in it must therefore be heap blocks of their own, which the record then owns.
template <class T>
T* heap_record(const T& value) {
    T* copy = static_cast<T*>(std::malloc(sizeof(T)));
    std::memcpy(copy, &value, sizeof(T));
    return copy;
}

template <class T>
T* heap_array(std::initializer_list<T> values) {
    T* copy = static_cast<T*>(std::malloc(values.size() * sizeof(T)));
    std::copy(values.begin(), values.end(), copy);
    return copy;
}

// Builds two levels, an array of pointers and a separate block for each text. Releasing it
// therefore needs the count kept in the range record.
char** heap_texts(std::initializer_list<const char*> texts) {
    char** copy = static_cast<char**>(std::malloc(texts.size() * sizeof(char*)));
    int i = 0;
    for (const char* text : texts) copy[i++] = heap_text(text);
    return copy;
}

// Each call builds a fresh range with the same content. Two calls thus give a source and an
// independent expectation to compare it with, even after the source is gone. Kinds outside 1 to 9
// give null.
void* fixture_range(int kind) {
    switch (kind) {
    case 1: return heap_record(DCTL_RANGE_I{-5, 5, 1, 0});
    case 2: return heap_record(DCTL_RANGE_W{{1, 2, 3, 4}});
    case 3: {
        DCTL_RANGE_B bytes;
        // The 32 bytes are all different, 200 to 231, so a copy that is cut short or shifted
        // cannot pass.
        for (int i = 0; i < 32; ++i) bytes.byte[i] = static_cast<unsigned char>(200 + i);
        return heap_record(bytes);
    }
    case 4: return heap_record(DCTL_RANGE_L{7, 8, 3, heap_array<int32_t>({10, 20, 30}), 9});
    // Kind 5 uses the same record type as kind 4, here with other numbers and negative values.
    case 5: return heap_record(DCTL_RANGE_L{1, 2, 2, heap_array<int32_t>({-1, -2}), 3});
    case 6: return heap_record(DCTL_RANGE_D{0.5, 1.5, 2, heap_array<double>({2.25, 3.5}), 4.75});
    case 7:
        return heap_record(DCTL_RANGE_EI{3, heap_array<int32_t>({1, 2, 3}),
                                         heap_texts({"one", "two", "three"}), 42});
    case 8:
        return heap_record(
            DCTL_RANGE_ED{2, heap_array<double>({0.1, 0.2}), heap_texts({"low", "high"}), 0, 9.5});
    case 9: return heap_record(DCTL_RANGE_V{77});
    }
    return nullptr;
}

// A host's list: one entry of every range kind 1 to 9 (ids 501 to 509), then Gain (145).
constexpr long fixture_count = 10;

DSTR_PROPERTY_LIST* fixture_list() {
    // calloc leaves the last entry's description null, as it is not set below.
    DSTR_PROPERTY_LIST* list =
        static_cast<DSTR_PROPERTY_LIST*>(std::calloc(fixture_count, sizeof(DSTR_PROPERTY_LIST)));
    for (int kind = 1; kind <= 9; ++kind) {
        DSTR_PROPERTY_LIST& entry = list[kind - 1];
        entry.id = 500 + kind;
        entry.name = heap_text(("kind " + std::to_string(kind)).c_str());
        // Odd kinds get a description and even ones none, so copying a list meets both cases.
        entry.description = kind % 2 ? heap_text("host text") : nullptr;
        entry.range_type = static_cast<DCTL_RANGETYPE>(kind);
        entry.range = fixture_range(kind);
    }
    // Identifier 145 is one the device announces too, with another name and range. A merge has to
    // keep this entry and leave the device's own out.
    list[9].id = 145;
    list[9].name = heap_text("Host gain");
    list[9].range_type = DCTL_RANGE_INT;
    list[9].range = heap_record(DCTL_RANGE_I{0, 10, 2, 4});
    return list;
}

// ---- Comparing ranges by content ----------------------------------------------------------

template <class T>
void expect_values(const T* a, const T* b, int count) {
    // A failing ASSERT leaves only this helper, not the test that called it, but it does keep the
    // loop off a null array.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < count; ++i) EXPECT_EQ(a[i], b[i]) << "value " << i;
}

void expect_texts(char** a, char** b, int count) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < count; ++i) EXPECT_STREQ(a[i], b[i]) << "text " << i;
}

// Flat kinds are compared byte by byte. Kinds that point to arrays or texts are compared by
// content, since a deep copy holds other addresses than its source.
void expect_same_range(int kind, const void* a, const void* b) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    switch (kind) {
    case 1:
    case 2: EXPECT_EQ(std::memcmp(a, b, 16), 0); break;
    case 3: EXPECT_EQ(std::memcmp(a, b, 32), 0); break;
    case 9: EXPECT_EQ(std::memcmp(a, b, 4), 0); break;
    case 4:
    case 5: {
        auto x = static_cast<const DCTL_RANGE_L*>(a), y = static_cast<const DCTL_RANGE_L*>(b);
        EXPECT_EQ(x->word0, y->word0);
        EXPECT_EQ(x->word1, y->word1);
        EXPECT_EQ(x->word4, y->word4);
        // The counts have to agree before the values are compared, as the loop reads both arrays
        // up to that number.
        ASSERT_EQ(x->count, y->count);
        expect_values(x->values, y->values, x->count);
        break;
    }
    case 6: {
        auto x = static_cast<const DCTL_RANGE_D*>(a), y = static_cast<const DCTL_RANGE_D*>(b);
        EXPECT_EQ(x->value0, y->value0);
        EXPECT_EQ(x->value1, y->value1);
        EXPECT_EQ(x->value2, y->value2);
        ASSERT_EQ(x->count, y->count);
        expect_values(x->values, y->values, x->count);
        break;
    }
    case 7: {
        auto x = static_cast<const DCTL_RANGE_EI*>(a), y = static_cast<const DCTL_RANGE_EI*>(b);
        EXPECT_EQ(x->word3, y->word3);
        ASSERT_EQ(x->count, y->count);
        expect_values(x->values, y->values, x->count);
        expect_texts(x->texts, y->texts, x->count);
        break;
    }
    case 8: {
        auto x = static_cast<const DCTL_RANGE_ED*>(a), y = static_cast<const DCTL_RANGE_ED*>(b);
        EXPECT_EQ(x->value, y->value);
        ASSERT_EQ(x->count, y->count);
        expect_values(x->values, y->values, x->count);
        // The texts are compared as strings, so each one must have been copied in full and not
        // just the array of pointers.
        expect_texts(x->texts, y->texts, x->count);
        break;
    }
    default: FAIL() << "kind " << kind;
    }
}

void expect_same_entry(const DSTR_PROPERTY_LIST& a, const DSTR_PROPERTY_LIST& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_STREQ(a.name, b.name);
    if (b.description == nullptr)
        EXPECT_EQ(a.description, nullptr);
    else
        EXPECT_STREQ(a.description, b.description);
    // Checked with ASSERT because the kind decides how the memory behind both ranges is read.
    ASSERT_EQ(a.range_type, b.range_type);
    expect_same_range(a.range_type, a.range, b.range);
}

// The device's announcements, as the host must see them.
struct announced {
    int32_t id;
    const char* name;
    DCTL_RANGE_I range;
};
// The order counts: tests compare entry i of a list with entry i here and rely on positions, such
// as 7 for the exposure, 8 for the gain and 12 for the pitch.
const announced device_caps[] = {
    {105, "Samples per pixel", {1, INT32_MAX, 1, 1}},
    {104, "Bits per sample", {1, 16, 1, 8}},
    {102, "Capture window x-position", {0, 640, 1, 0}},
    {103, "Capture window y-position", {0, 480, 1, 0}},
    {100, "Capture window width", {1, 640, 1, 640}},
    {101, "Capture window height", {1, 480, 1, 480}},
    {98, "Trigger mode", {0, 5, 1, 1}},
    {144, "Expose time (usec)", {0, 1000000, 1, 20000}},
    {145, "Gain", {0, 255, 1, 0}},
    {146, "QVGA mode", {0, 1, 1, 0}},
    {147, "Read Pelx switch", {0, 1, 1, 0}},
    {148, "Pelx flash light", {0, 1, 1, 0}},
    {149, "Capture image pitch", {1, 4096, 1, 4096}},
};

void expect_device_entry(const DSTR_PROPERTY_LIST& entry, const announced& cap) {
    EXPECT_EQ(entry.id, cap.id);
    EXPECT_STREQ(entry.name, cap.name);
    EXPECT_EQ(entry.description, nullptr);
    // The range is read as a DCTL_RANGE_I below, so the kind has to be right first.
    ASSERT_EQ(entry.range_type, DCTL_RANGE_INT);
    EXPECT_EQ(std::memcmp(entry.range, &cap.range, sizeof cap.range), 0) << cap.name;
}

// Lets the process make `budget` more heap allocations, for the scope of one call.
struct allocation_budget {
    // The limit is lifted by the destructor, so it ends with the enclosing block. Checks placed
    // after that block can allocate freely again, for instance to print a failure.
    explicit allocation_budget(int budget) { kw_test::fail_allocations_after(budget); }
    ~allocation_budget() { kw_test::allocations_unlimited(); }
};

// AddressSanitizer keeps the heap to itself: the cases that make allocations fail need the
// C library's allocator.
#define SKIP_WITHOUT_ALLOCATION_FAILURES()                                                         \
    if (!kw_test::can_fail_allocations())                                                          \
    GTEST_SKIP() << "allocations cannot be made to fail under AddressSanitizer"

} // namespace

// ---- Helpers --------------------------------------------------------------------------------

TEST(CapsHelpers, CopyStringMakesAHeapCopy) {
    char text[] = "Gain";
    char* copy = CopyString(text);
    ASSERT_NE(copy, nullptr);
    // A different address with equal text shows a real copy, which the caller then owns and frees.
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, "Gain");
    std::free(copy);
    EXPECT_EQ(CopyString(nullptr), nullptr);
}

TEST(CapsHelpers, CopyRangeCopiesEveryKindDeeply) {
    for (int kind = 1; kind <= 9; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        DCTL_RANGETYPE type = static_cast<DCTL_RANGETYPE>(kind);
        // Two equal ranges are built: the source is copied and released, while the other stays
        // alive for the comparison.
        void* source = fixture_range(kind);
        void* expected = fixture_range(kind);
        void* copy = CopyRange(type, source);
        // Releasing the source first shows that the copy owns everything (ASan).
        EXPECT_EQ(FreeRange(type, source), 1);
        expect_same_range(kind, copy, expected);
        EXPECT_EQ(FreeRange(type, copy), 1);
        EXPECT_EQ(FreeRange(type, expected), 1);
    }
}

TEST(CapsHelpers, UnknownKindsAreNeitherCopiedNorReleased) {
    // 0 and 10 lie just outside the known kinds, 1 to 9.
    for (DCTL_RANGETYPE type : {static_cast<DCTL_RANGETYPE>(0), static_cast<DCTL_RANGETYPE>(10)}) {
        SCOPED_TRACE("kind " + std::to_string(type));
        void* range = heap_record(DCTL_RANGE_I{1, 2, 3, 4});
        EXPECT_EQ(CopyRange(type, range), nullptr);
        EXPECT_EQ(FreeRange(type, range), 0);
        // Still ours: FreeRange left it alone (ASan reports a double free otherwise).
        std::free(range);
    }
    // In a list a host may hold any number as the kind.
    for (int32_t kind : {0, 10, -1, 1000}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        DSTR_PROPERTY_LIST* list =
            static_cast<DSTR_PROPERTY_LIST*>(std::calloc(1, sizeof(DSTR_PROPERTY_LIST)));
        list[0].name = heap_text("odd");
        // The number is copied in as raw bytes, because converting one such as 1000 to the
        // enumeration may be outside the values it can hold.
        std::memcpy(&list[0].range_type, &kind, sizeof kind);
        // The result 0 reports the unknown kind. The array and the name are released all the same,
        // or ASan would report them as leaked.
        EXPECT_EQ(FreeList(list, 1), 0);
    }
}

TEST(CapsHelpers, NullRangesAndEmptyArrays) {
    EXPECT_EQ(CopyRange(DCTL_RANGE_INT, nullptr), nullptr);
    // Releasing a null range counts as success, so an entry without a range does not spoil the
    // result of releasing it.
    EXPECT_EQ(FreeRange(DCTL_RANGE_INT, nullptr), 1);
    // A list range without values is copied without them.
    DCTL_RANGE_EI empty = {0, nullptr, nullptr, 5};
    void* copy = CopyRange(DCTL_RANGE_ENUM_INT, &empty);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<DCTL_RANGE_EI*>(copy)->values, nullptr);
    EXPECT_EQ(static_cast<DCTL_RANGE_EI*>(copy)->word3, 5);
    EXPECT_EQ(FreeRange(DCTL_RANGE_ENUM_INT, copy), 1);
}

TEST(CapsHelpers, FreeListCountsAndNull) {
    EXPECT_EQ(FreeList(nullptr, 3), 1);
    // A count below 1 releases the array alone.
    DSTR_PROPERTY_LIST* empty =
        static_cast<DSTR_PROPERTY_LIST*>(std::calloc(1, sizeof(DSTR_PROPERTY_LIST)));
    // With a count of 0 no entry is looked at, so whatever the entries hold stays the caller's
    // concern.
    EXPECT_EQ(FreeList(empty, 0), 1);
    EXPECT_EQ(FreeList(fixture_list(), fixture_count), 1);
}

TEST(CapsHelpers, FindInList) {
    DSTR_PROPERTY_LIST* list = fixture_list();
    EXPECT_EQ(FindInList(list, fixture_count, 145), 1);
    EXPECT_EQ(FindInList(list, fixture_count, 509), 1);
    // Identifier 145 sits in the last of the ten slots, so a count of 9 stops just before it.
    EXPECT_EQ(FindInList(list, fixture_count - 1, 145), 0); // only the first `count` entries
    EXPECT_EQ(FindInList(list, fixture_count, 144), 0);
    EXPECT_EQ(FindInList(list, 0, 501), 0);
    EXPECT_EQ(FindInList(nullptr, 5, 501), 0);
    FreeList(list, fixture_count);
}

TEST(CapsHelpers, InitPropAppendsOneEntry) {
    // Starting from a null list and a count of 0 lets the first call create the array. Both are
    // passed by address because a growing array may move.
    DSTR_PROPERTY_LIST* list = nullptr;
    long count = 0;
    char name[] = "Gain";
    char description[] = "analogue";
    EXPECT_EQ(init_prop(&list, 145, &count, name, nullptr, DCTL_RANGE_INT, 0, 255, 1, 0), 1);
    EXPECT_EQ(init_prop(&list, 146, &count, name, description, DCTL_RANGE_INT, 1, 2, 3, 4), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0].id, 145);
    // Both entries were given the same name buffer, so each must hold its own copy for FreeList to
    // release them separately.
    EXPECT_NE(list[1].name, name);
    EXPECT_STREQ(list[1].name, "Gain");
    EXPECT_STREQ(list[1].description, "analogue");
    // The four numbers land in the range in the order they were passed.
    DCTL_RANGE_I expected = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(list[1].range, &expected, sizeof expected), 0);
    EXPECT_EQ(FreeList(list, count), 1);
}

TEST(CapsHelpers, InitPropKeepsTheListWhenItCannotGrow) {
    SKIP_WITHOUT_ALLOCATION_FAILURES();
    DSTR_PROPERTY_LIST* list = nullptr;
    long count = 0;
    char name[] = "Gain";
    ASSERT_EQ(init_prop(&list, 145, &count, name, nullptr, DCTL_RANGE_INT, 0, 255, 1, 0), 1);
    // Kept to show that a failed call neither moves nor drops the existing array.
    DSTR_PROPERTY_LIST* before = list;
    {
        // A budget of 0 lets not even one allocation through, so the call fails at the first one
        // it attempts.
        allocation_budget none(0);
        EXPECT_EQ(init_prop(&list, 146, &count, name, nullptr, DCTL_RANGE_INT, 0, 1, 1, 0), 0);
    }
    EXPECT_EQ(list, before);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].name, "Gain");
    // After the failure the caller still owns the one entry and has to release it.
    EXPECT_EQ(FreeList(list, count), 1);
}

TEST(CapsHelpers, BuildListPreviousLeavesOutWhatIsHeld) {
    // The pointer value 1 and the count -1 are deliberate rubbish. The call has to overwrite both
    // outputs and must not use what they held.
    DSTR_PROPERTY_LIST* list = reinterpret_cast<DSTR_PROPERTY_LIST*>(1);
    long count = -1;
    // With no list held, all 13 capabilities are returned.
    EXPECT_EQ(BuildListPrevious(nullptr, 0, 0, &count, &list), 1);
    ASSERT_EQ(count, 13);
    for (int i = 0; i < 13; ++i) expect_device_entry(list[i], device_caps[i]);
    // A list that holds all of them leaves nothing to add.
    DSTR_PROPERTY_LIST* none = reinterpret_cast<DSTR_PROPERTY_LIST*>(1);
    long none_count = -1;
    // Finding nothing to add is a success: the result is 1 with a null list and a count of 0.
    EXPECT_EQ(BuildListPrevious(list, count, 0, &none_count, &none), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(none_count, 0);
    EXPECT_EQ(FreeList(list, count), 1);
}

TEST(CapsHelpers, BuildListMergesDeepCopiesOfEveryKind) {
    DSTR_PROPERTY_LIST* previous = fixture_list();
    // A twin of the caller's list, used once to show that BuildList leaves the original alone and
    // again to check the merged copy after the original is gone.
    DSTR_PROPERTY_LIST* expected = fixture_list();
    long count = fixture_count;
    DSTR_PROPERTY_LIST* list = nullptr;
    // The count goes both ways: it enters as the length of the caller's list, 10, and leaves as
    // the length of the merged one, 22, because the device's own 145 is left out of its 13.
    ASSERT_EQ(BuildList(40000, previous, &count, &list), 1);
    // The caller's list is untouched and still its own: release it before reading the copy.
    for (long i = 0; i < fixture_count; ++i) expect_same_entry(previous[i], expected[i]);
    EXPECT_EQ(FreeList(previous, fixture_count), 1);

    ASSERT_EQ(count, fixture_count + 12);
    for (long i = 0; i < fixture_count; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        expect_same_entry(list[i], expected[i]);
    }
    // Then the device's capabilities that the host list lacks (it holds Gain), in their order.
    long next = fixture_count;
    for (const announced& cap : device_caps)
        if (cap.id != 145) expect_device_entry(list[next++], cap);
    EXPECT_EQ(FreeList(list, count), 1);
    EXPECT_EQ(FreeList(expected, fixture_count), 1);
}

TEST(CapsHelpers, BuildListWithTwoHostEntries) {
    DSTR_PROPERTY_LIST* previous =
        static_cast<DSTR_PROPERTY_LIST*>(std::calloc(2, sizeof(DSTR_PROPERTY_LIST)));
    // This entry has the device's identifier for the exposure, but another kind of range. The
    // host's version has to win unchanged.
    previous[0] = {144, heap_text("Host exposure"), nullptr, DCTL_RANGE_VALUE,
                   heap_record(DCTL_RANGE_V{5})};
    previous[1] = {500, heap_text("Host thing"), nullptr, DCTL_RANGE_INT,
                   heap_record(DCTL_RANGE_I{0, 1, 1, 0})};
    long count = 2;
    DSTR_PROPERTY_LIST* list = nullptr;
    ASSERT_EQ(BuildList(0, previous, &count, &list), 1);
    // Two host entries plus 12 of the device's 13, as 144 is already held.
    ASSERT_EQ(count, 14);
    EXPECT_EQ(list[0].id, 144);
    EXPECT_EQ(list[0].range_type, DCTL_RANGE_VALUE);
    EXPECT_EQ(list[1].id, 500);
    std::vector<int32_t> rest;
    for (long i = 2; i < count; ++i) rest.push_back(list[i].id);
    // The device's order with 144 missing between 98 and 145.
    EXPECT_EQ(rest,
              (std::vector<int32_t>{105, 104, 102, 103, 100, 101, 98, 145, 146, 147, 148, 149}));
    EXPECT_EQ(FreeList(list, count), 1);
    EXPECT_EQ(FreeList(previous, 2), 1);
}

TEST(CapsHelpers, BuildListReportsARangeItCannotCopy) {
    DSTR_PROPERTY_LIST* previous =
        static_cast<DSTR_PROPERTY_LIST*>(std::calloc(1, sizeof(DSTR_PROPERTY_LIST)));
    previous[0] = {600, heap_text("strange"), nullptr, static_cast<DCTL_RANGETYPE>(10),
                   heap_record(DCTL_RANGE_V{1})};
    long count = 1;
    DSTR_PROPERTY_LIST* list = nullptr;
    // The result 0 does not mean that there is no list. One of 14 entries is delivered, the host's
    // one and the device's 13, and the caller has to release it.
    EXPECT_EQ(BuildList(0, previous, &count, &list), 0);
    ASSERT_EQ(count, 14);
    EXPECT_STREQ(list[0].name, "strange");
    // The range that could not be copied is null, not a pointer shared with the caller's list, so
    // releasing one list cannot harm the other.
    EXPECT_EQ(list[0].range, nullptr);
    EXPECT_EQ(FreeList(list, count), 0); // the copied entry still names kind 10
    // Saved before FreeList, because the entry that holds the pointer is gone afterwards.
    void* range = previous[0].range;     // FreeList cannot know what a kind-10 range holds
    EXPECT_EQ(FreeList(previous, 1), 0);
    std::free(range);
}

// Every allocation that BuildList makes may fail: the result never claims a complete list that
// is not, the count always matches the array, and nothing leaks (ASan).
TEST(CapsHelpers, BuildListSurvivesEveryAllocationFailure) {
    SKIP_WITHOUT_ALLOCATION_FAILURES();
    DSTR_PROPERTY_LIST* previous = fixture_list();
    DSTR_PROPERTY_LIST* expected = fixture_list();
    bool completed = false;
    // The budget grows by one each round, so the failure moves one allocation further until a run
    // gets through. The limit of 500 only ends the loop if none ever does.
    for (int budget = 0; budget < 500 && !completed; ++budget) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        long count = fixture_count;
        // The value 1 tells an output set to null from one that was never written.
        DSTR_PROPERTY_LIST* list = reinterpret_cast<DSTR_PROPERTY_LIST*>(1);
        int result;
        {
            // The block ends the limit right after the call, so the checks and the release run
            // with normal allocation.
            allocation_budget limit(budget);
            result = BuildList(0, previous, &count, &list);
        }
        if (list == nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(count, 0);
            continue;
        }
        // A list returned after a failure may be short of device entries, but never holds fewer
        // than the host's ten.
        ASSERT_GE(count, fixture_count);
        if (result == 1) {
            ASSERT_EQ(count, fixture_count + 12);
            // The contents are compared only when the result claims success. The source has been
            // through every failed round by then, so this also shows that it was left intact.
            for (long i = 0; i < fixture_count; ++i) expect_same_entry(list[i], expected[i]);
            completed = true;
        }
        // A partial list has to be releasable with the count it came with, or the sanitizer or the
        // allocator would complain.
        FreeList(list, count);
    }
    EXPECT_TRUE(completed);
    FreeList(previous, fixture_count);
    FreeList(expected, fixture_count);
}

// ---- The device's list ----------------------------------------------------------------------

class CapsListTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        handle = open_device();
    }
    void TearDown() override {
        // Closes whatever handle the test left in the member, so a test that reopens the device
        // has to store the new one there.
        DEV_Close(handle);
        DeviceTest::TearDown();
    }

    // The start values are recognisable: an output that was not written keeps them. The pointers
    // start at 1 because null is a real answer for a description.
    struct delivered {
        long id = -1;
        char* name = reinterpret_cast<char*>(1);
        char* description = reinterpret_cast<char*>(1);
        DCTL_RANGETYPE range_type = DCTL_RANGE_NONE;
        void* range = nullptr;
    };
    // Asks for everything at once and leaves the checks to the caller.
    int inquire(long key, long mode, delivered& out) {
        return DEV_InquireCapsList(static_cast<int>(handle), key, mode, &out.id, &out.name,
                                   &out.description, &out.range_type, &out.range);
    }

    long handle = -1;
};

TEST_F(CapsListTest, EveryEntryByIndex) {
    // The list has to be fetched before it can be queried; opening the device does not build it.
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    // ASSERT, since the loop below reads 13 entries of the device's list directly.
    ASSERT_EQ(glob_dev.caps_count, 13);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(device_caps[i].name);
        delivered out;
        ASSERT_EQ(inquire(i, DEV_CAPS_LIST_BY_INDEX, out), 1);
        EXPECT_EQ(out.id, device_caps[i].id);
        EXPECT_STREQ(out.name, device_caps[i].name);
        EXPECT_EQ(out.description, nullptr);
        ASSERT_EQ(out.range_type, DCTL_RANGE_INT);
        EXPECT_EQ(std::memcmp(out.range, &device_caps[i].range, sizeof(DCTL_RANGE_I)), 0);
        // The texts and ranges handed out are the device's own.
        EXPECT_EQ(out.name, glob_dev.caps_list[i].name);
        // Because the pointers lead into the device's list, a host must not free them and cannot
        // use them after the list is replaced or released.
        EXPECT_EQ(out.range, glob_dev.caps_list[i].range);
    }
}

TEST_F(CapsListTest, ByIdentifierInModesTwoAndThree) {
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    for (long mode : {DEV_CAPS_LIST_BY_ID, DEV_CAPS_LIST_BY_ID_ALT}) {
        delivered out;
        ASSERT_EQ(inquire(DEV_CAP_EXPOSE, mode, out), 1);
        EXPECT_EQ(out.id, DEV_CAP_EXPOSE);
        EXPECT_STREQ(out.name, "Expose time (usec)");
        // The exposure is entry 7 of the announced order, so both modes lead to the same entry as
        // an inquiry by index.
        EXPECT_EQ(out.range, glob_dev.caps_list[7].range);
    }
}

TEST_F(CapsListTest, ModeFourGivesTheCount) {
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    delivered out;
    ASSERT_EQ(inquire(0, DEV_CAPS_LIST_COUNT, out), 1);
    ASSERT_NE(out.range, nullptr);
    // The count arrives as an address in the range output, and the kind is not set to say so. The
    // caller has to know this from the mode.
    EXPECT_EQ(*static_cast<int32_t*>(out.range), 13);
    // Nothing else is written.
    EXPECT_EQ(out.id, -1);
    EXPECT_EQ(out.range_type, DCTL_RANGE_NONE);
    EXPECT_EQ(out.name, reinterpret_cast<char*>(1));
}

TEST_F(CapsListTest, RefusedRequests) {
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    struct refusal {
        long key, mode;
    };
    // Index 13 is one past the last entry and -1 lies before the first. 99 is announced by neither
    // identifier mode's list, and the modes 0, 5 and 6 do not exist. The key 105 is a real
    // capability, so there the mode alone is at fault.
    const refusal refusals[] = {{13, 1}, {-1, 1}, {99, 2}, {99, 3}, {0, 0}, {0, 5}, {105, 6}};
    for (const refusal& r : refusals) {
        SCOPED_TRACE("key " + std::to_string(r.key) + " mode " + std::to_string(r.mode));
        IPL_SetErrorCode(0);
        kw_test::clear_exit_trace();
        delivered out;
        // Refusals are returned as 0 with a recorded code here, where DEV_ControlCaps and
        // DEV_InquireCaps throw.
        EXPECT_EQ(inquire(r.key, r.mode, out), 0);
        EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_RANGE);
        EXPECT_EQ(out.id, -1);
        EXPECT_EQ(out.range, nullptr);
    }
    // The trace is cleared in each round, so this text belongs to the last refusal. It carries the
    // error text and the number -607.
    EXPECT_EQ(kw_test::last_exit_trace(), std::string("Leaving DEV_InquireCapsList - Error: ") +
                                              IPL_GetErrorString(DEV_ERR_RANGE) + " (-607)");
}

TEST_F(CapsListTest, NoListBeforeGetCapsList) {
    delivered out;
    EXPECT_EQ(inquire(0, DEV_CAPS_LIST_BY_INDEX, out), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_LIST);
    // Even the count is refused without a list, rather than answered as 0.
    EXPECT_EQ(inquire(0, DEV_CAPS_LIST_COUNT, out), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_LIST);
    EXPECT_EQ(out.range, nullptr);
}

TEST_F(CapsListTest, InvalidHandle) {
    kw_device__ = 0;
    EXPECT_EQ(DEV_GetCapsList(39999), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_HANDLE);
    EXPECT_EQ(kw_device__, 1);
    EXPECT_EQ(kw_test::last_exit_trace(), (std::string("Leaving DEV_GetCapsList - Error: ") +
                                           IPL_GetErrorString(DEV_ERR_HANDLE) + " (-605)")
                                              .c_str());
    // A list exists from here on, so the following failure can only come from the handle.
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    long id = 0;
    EXPECT_EQ(DEV_InquireCapsList(39999, 0, DEV_CAPS_LIST_BY_INDEX, &id, nullptr, nullptr, nullptr,
                                  nullptr),
              0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_HANDLE);
}

TEST_F(CapsListTest, NullArgumentsAreSkipped) {
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    long id = 0;
    // Each output is optional. Index 8 is the gain, so the one output that was asked for reads
    // 145.
    EXPECT_EQ(DEV_InquireCapsList(handle, 8, DEV_CAPS_LIST_BY_INDEX, &id, nullptr, nullptr, nullptr,
                                  nullptr),
              1);
    EXPECT_EQ(id, 145);
    // Even the count itself may be left out and the request still succeeds.
    EXPECT_EQ(DEV_InquireCapsList(handle, 0, DEV_CAPS_LIST_COUNT, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
              1);
}

// The second call releases the first list (ASan reports it otherwise) and leaves one of 13.
TEST_F(CapsListTest, GetCapsListTwiceLeavesOneList) {
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    EXPECT_EQ(glob_dev.caps_count, 13);
    delivered out;
    ASSERT_EQ(inquire(12, DEV_CAPS_LIST_BY_INDEX, out), 1);
    EXPECT_EQ(out.id, 149);
    // Index 13 must not exist: if the second call had appended to the first list, there would be
    // 26 entries.
    EXPECT_EQ(inquire(13, DEV_CAPS_LIST_BY_INDEX, out), 0);
}

// A reopened device starts without a list, and the one from before is not leaked (ASan).
TEST_F(CapsListTest, ReopenStartsWithoutAList) {
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    DEV_Close(handle);
    // Stored in the member, so that TearDown closes the reopened device.
    handle = open_device();
    EXPECT_EQ(glob_dev.caps_list, nullptr);
    EXPECT_EQ(glob_dev.caps_count, 0);
    delivered out;
    EXPECT_EQ(inquire(0, DEV_CAPS_LIST_BY_INDEX, out), 0);
    EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_LIST);
    ASSERT_EQ(DEV_GetCapsList(handle), 1);
    EXPECT_EQ(inquire(0, DEV_CAPS_LIST_BY_INDEX, out), 1);
}

// When memory runs out the host gets no list rather than one with holes, and nothing leaks.
TEST_F(CapsListTest, GetCapsListOutOfMemory) {
    SKIP_WITHOUT_ALLOCATION_FAILURES();
    bool completed = false;
    for (int budget = 0; budget < 100 && !completed; ++budget) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        int result;
        {
            allocation_budget limit(budget);
            // Each round asks afresh on the same open device, so a failed call must leave it able
            // to build the list later.
            result = DEV_GetCapsList(handle);
        }
        delivered out;
        if (result == 0) {
            EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_MEMORY);
            EXPECT_EQ(glob_dev.caps_list, nullptr);
            EXPECT_EQ(glob_dev.caps_count, 0);
            // A failed call leaves the device as if no list had been requested, which is why the
            // next inquiry reports DEV_ERR_LIST and not DEV_ERR_MEMORY.
            EXPECT_EQ(inquire(0, DEV_CAPS_LIST_BY_INDEX, out), 0);
            EXPECT_EQ(IPL_GetErrorCode2(), DEV_ERR_LIST);
            continue;
        }
        completed = true;
        ASSERT_EQ(glob_dev.caps_count, 13);
        // The list that finally succeeds is compared entry by entry, so a failed name or range
        // copy cannot pass as success.
        for (int i = 0; i < 13; ++i) expect_device_entry(glob_dev.caps_list[i], device_caps[i]);
    }
    EXPECT_TRUE(completed);
}
