// Property store: lists, sections, typed properties and the codes of the setters.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kw_property.h"

namespace {

// One list per test, released at the end so that the store starts clean for the next test.
class PropTree : public ::testing::Test {
protected:
    // Room for indexes 0 to 7, with automatic numbering from 0; several tests below count on these
    // numbers.
    void SetUp() override {
        list = prop_make_new_prop_list(8, 0);
        ASSERT_GE(list, 0);
    }
    // Releases whatever handle `list` holds at the end, so a test that swaps the list must store
    // the new handle there.
    void TearDown() override { prop_free_prop_list(list); }

    // A null text becomes "(null)", since a std::string cannot be built from null; this also tells
    // an unset slot from an empty one.
    std::string value(int index, int slot = PROP_VALUE) const {
        const char* text = prop_get_sprop(list, index, slot);
        return text != nullptr ? text : "(null)";
    }
    std::string section_of(int index) const { return value(index, PROP_SECTION); }

    int list = -1;
};

// Section 5 does not exist. While the list has no sections at all, the number asked for is ignored
// and ROOT is made as section 0.
TEST_F(PropTree, FirstPropertyCreatesRootWhateverThePath) {
    int index = prop_make_new_prop(list, 5, -1, "A", 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(prop_get_path(list, "ROOT"), 0);
    EXPECT_EQ(section_of(index), "ROOT");
}

TEST_F(PropTree, AutomaticIndexesStartAtTheFirstIndex) {
    int other = prop_make_new_prop_list(4, 2);
    ASSERT_GE(other, 0);
    EXPECT_EQ(prop_make_new_prop(other, -1, -1, "A", 0), 2);
    EXPECT_EQ(prop_make_new_prop(other, -1, -1, "B", 0), 3);
    EXPECT_EQ(prop_find_prop(other, "B"), 3);
    EXPECT_EQ(prop_find_prop(other, "b"), -1); // exact, case-sensitive
    prop_free_prop_list(other);
}

// A known name wins over both the section and the index asked for: the second call asks for index
// 6 in TWO, gets 4 back, and slot 6 stays empty.
TEST_F(PropTree, ExistingNameKeepsItsIndexAndSection) {
    int first = prop_make_new_path(list, "ONE");
    int second = prop_make_new_path(list, "TWO");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(prop_make_new_path(list, "ONE"), 0);
    int index = prop_make_new_prop(list, first, 4, "A", 0);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(prop_make_new_prop(list, second, 6, "A", 0), 4);
    EXPECT_EQ(section_of(4), "ONE");
    EXPECT_EQ(value(6, PROP_NAME), "(null)");
}

TEST_F(PropTree, CurrentSectionIsSticky) {
    for (const char* name : {"S0", "S1", "S2", "S3"}) prop_make_new_path(list, name);
    // Naming section 3 here makes it current; the -1 in the calls below means "the current
    // section".
    EXPECT_EQ(prop_make_new_prop(list, 3, -1, "A", 0), 0);
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, "B", 0), 1);
    EXPECT_EQ(section_of(1), "S3");
    // Making a section does not make it current.
    prop_make_new_path(list, "S4");
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, "C", 0), 2);
    EXPECT_EQ(section_of(2), "S3");
}

TEST_F(PropTree, SectionsButNoneCurrentGiveMinusFour) {
    prop_make_new_path(list, "S0");
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, "A", 0), -4);
    // The answer is 1 and not 0: the refused call before it has already used up automatic index 0.
    EXPECT_EQ(prop_make_new_prop(list, 0, -1, "B", 0), 1);
}

// The check for room comes before the search for the name. After P0 to P7 the next automatic index
// is 8, the capacity, so even P0 gets -5 instead of its index.
TEST_F(PropTree, FullListAnswersMinusFiveEvenForAKnownName) {
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(prop_make_new_prop(list, -1, -1, ("P" + std::to_string(i)).c_str(), 0), i);
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, "P0", 0), -5);
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, "NEW", 0), -5);
}

TEST_F(PropTree, IndexesAtOrAboveTheCapacityAreRefused) {
    EXPECT_EQ(prop_make_new_prop(list, -1, 8, "A", 0), -5);
    EXPECT_EQ(prop_make_new_prop(list, -1, 1000, "A", 0), -5);
    // Only -1 asks for an automatic index; a lower number is a bad argument (-1), not a full list
    // (-5).
    EXPECT_EQ(prop_make_new_prop(list, -1, -2, "A", 0), -1);
    EXPECT_EQ(prop_find_prop(list, "A"), -1);

    // The automatic index stops at the capacity, also when explicit ones left room below.
    int other = prop_make_new_prop_list(3, 2);
    ASSERT_GE(other, 0);
    prop_free_prop_list(list); // resets the store-wide count of the fixture's list
    // From here TearDown releases the new list; the fixture's first one is already gone.
    list = other;
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, "A", 0), 2);
    // With capacity 3 and first index 2, A took the only automatic index there was.
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, "B", 0), -5);
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, "C", 0), -5);
    // An explicit index still works after the automatic ones have run out, and the refused
    // attempts left no B behind.
    EXPECT_EQ(prop_make_new_prop(list, -1, 0, "B", 0), 0);
}

TEST_F(PropTree, At256SectionsTheNextIsRefused) {
    for (int i = 0; i < PROP_SECTION_MAX; ++i)
        ASSERT_EQ(prop_make_new_path(list, ("S" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(prop_make_new_path(list, "ONE_TOO_MANY"), -1);
    EXPECT_EQ(prop_get_path(list, "ONE_TOO_MANY"), -1);
    // A full section table still finds a known name, unlike a full property list.
    EXPECT_EQ(prop_make_new_path(list, "S255"), 255);
    EXPECT_EQ(prop_make_new_prop(list, 255, -1, "A", 0), 0);
    EXPECT_EQ(section_of(0), "S255");
    // The last valid section is 255, so 256 is refused with -1 even though the list has a current
    // section.
    EXPECT_EQ(prop_make_new_prop(list, 256, -1, "B", 0), -1);
}

TEST_F(PropTree, NumbersAreStoredAsText) {
    int index = prop_make_new_prop(list, -1, -1, "A", 0);
    EXPECT_EQ(prop_set_iprop(list, index, PROP_VALUE, -5), 0);
    EXPECT_EQ(value(index), "-5");
    EXPECT_EQ(prop_set_fprop(list, index, PROP_VALUE, 1.5), 0);
    // Reals are written with 15 decimals, whatever the number needs.
    EXPECT_EQ(value(index), "1.500000000000000");
    EXPECT_EQ(prop_set_iprop(list, index, PROP_MAX, 7), 0);
    EXPECT_EQ(prop_set_fprop(list, index, PROP_MIN, -0.25), 0);
    EXPECT_EQ(value(index, PROP_MAX), "7");
    EXPECT_EQ(value(index, PROP_MIN), "-0.250000000000000");
    // A huge double is cut at 255 characters; as a value it would not fit a key line.
    EXPECT_EQ(prop_set_fprop(list, index, PROP_MAX, 1e300), 0);
    // 1e300 has 301 digits before the point; with the point and 15 decimals that makes 317
    // characters, cut to 255.
    EXPECT_EQ(value(index, PROP_MAX).size(), 255u);
    // "A=" and the 255 characters would make a line of 257, so the value is refused and the 1.5
    // stays.
    EXPECT_EQ(prop_set_fprop(list, index, PROP_VALUE, 1e300), -4);
    EXPECT_EQ(value(index), "1.500000000000000");
}

// The settings file holds a value on one line "name=value" of at most 255 characters: a value
// with a line feed, or a longer line, is refused (-4) and the old value stays.  Other slots
// are not written to the file as text lines of their own and take any text.
TEST_F(PropTree, ValuesThatTheSettingsFileCannotCarryAreRefused) {
    const int index = prop_make_new_prop(list, -1, -1, "SC_BIMG", 0); // 7 characters
    // The name and "=" take 8 of the 255 characters, so 247 is the longest value that fits; 248
    // makes a line of 256. A carriage return is accepted, as only the line feed is refused.
    const struct {
        std::string text;
        int result;
    } cases[] = {
        {"b.pgm\nX=1", -4},
        {"b.pgm\n", -4},
        {"\n", -4},
        {"b.pgm\r", 0},
        {std::string(255 - 8, 'v'), 0},
        {std::string(255 - 7, 'v'), -4},
        {std::string(4000, 'v'), -4},
        {"", 0},
    };
    for (const auto& c : cases) {
        // Stored anew for each case, so that a refused text can be told from one accepted earlier.
        ASSERT_EQ(prop_set_sprop(list, index, PROP_VALUE, "old"), 0);
        EXPECT_EQ(prop_set_sprop(list, index, PROP_VALUE, c.text.c_str()), c.result)
            << c.text.size();
        EXPECT_EQ(value(index), c.result == 0 ? c.text : "old") << c.text.size();
    }
    // A record outside any list, zeroed so that its slots start null. It has no name, so the -4
    // below comes from the line feed and not from the length of a line.
    PROP_RECORD record{};
    EXPECT_EQ(set_prop_str(&record, PROP_VALUE, "a\nb"), -4);
    EXPECT_EQ(set_prop_str(&record, PROP_MAX, "a\nb"), 0);
    EXPECT_EQ(prop_set_sprop(list, index, PROP_TYPE, "s\n"), 0);
    // No list owns this record, so the one text stored in it is released here.
    std::free(record.slot[PROP_MAX]);
}

TEST_F(PropTree, IntegerTextsAreReadWithAutomaticBase) {
    // The prefix picks the base: 0x hexadecimal, a leading 0 octal, else decimal. Reading stops at
    // the first character that does not fit, so "09" gives the octal 0 and "0x" the 0 before the
    // x. Text without a leading number gives -1 and sets the number to 0; numbers beyond int are
    // held at its limits.
    struct Case {
        const char* text;
        int result;
        int number;
    } const cases[] = {
        {"0x1F", 0, 31},
        {"0X1f", 0, 31},
        {"010", 0, 8},
        {" 12", 0, 12},
        {"\t-7", 0, -7},
        {"+3", 0, 3},
        {"12abc", 0, 12},
        {"abc", -1, 0},
        {"", -1, 0},
        {" ", -1, 0},
        {"0x", 0, 0},
        {"09", 0, 0},
        {"99999999999", 0, INT_MAX},
        {"-99999999999", 0, INT_MIN},
    };
    int index = prop_make_new_prop(list, -1, -1, "A", 0);
    for (const Case& c : cases) {
        ASSERT_EQ(prop_set_sprop(list, index, PROP_VALUE, c.text), 0);
        // A start value found in no case, so a getter that leaves its output untouched is noticed.
        int number = 12345;
        EXPECT_EQ(prop_get_iprop(list, index, PROP_VALUE, &number), c.result)
            << '"' << c.text << '"';
        EXPECT_EQ(number, c.number) << '"' << c.text << '"';
    }
    ASSERT_EQ(prop_set_sprop(list, index, PROP_VALUE, "2.5e1x"), 0);
    double real = 0.0;
    EXPECT_EQ(prop_get_fprop(list, index, PROP_VALUE, &real), 0);
    // 25.0 has an exact binary form, so the plain comparison holds; the exponent is read and the
    // trailing x ignored.
    EXPECT_EQ(real, 25.0);
}

TEST_F(PropTree, SetterCodes) {
    // Name, attribute and type take text only (-3 for numbers), and the section cannot be set by
    // any setter. The attribute guards the value slot alone: "ro" gives -6, a text other than "ro"
    // and "rw" -7, and no attribute leaves it writable. The minimum and maximum can be set even
    // under "ro". Slots outside the range give -1.
    struct Case {
        const char* attribute; // null: none
        int slot;
        int iprop, fprop, sprop; // results of the three setters
    } const cases[] = {
        {"rw", PROP_NAME, -3, -3, 0},   {"rw", PROP_ATTRIBUTE, -3, -3, 0},
        {"rw", PROP_TYPE, -3, -3, 0},   {"rw", PROP_SECTION, -3, -3, -3},
        {"ro", PROP_VALUE, -6, -6, -6}, {"RW", PROP_VALUE, -7, -7, -7},
        {"r", PROP_VALUE, -7, -7, -7},  {nullptr, PROP_VALUE, 0, 0, 0},
        {"rw", PROP_VALUE, 0, 0, 0},    {"ro", PROP_MAX, 0, 0, 0},
        {"ro", PROP_MIN, 0, 0, 0},      {"rw", PROP_SLOTS, -1, -1, -1},
        {"rw", -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        for (int setter = 0; setter < 3; ++setter) {
            // A new list for each setter: a successful text write to the attribute slot, for
            // example, would leave "1" there and spoil the next result.
            prop_free_prop_list(list);
            list = prop_make_new_prop_list(8, 0);
            int index = prop_make_new_prop(list, -1, -1, "A", 0);
            // Must come before the attribute, since "ro" would refuse this write.
            ASSERT_EQ(prop_set_sprop(list, index, PROP_VALUE, "old"), 0);
            if (c.attribute != nullptr) {
                ASSERT_EQ(prop_set_sprop(list, index, PROP_ATTRIBUTE, c.attribute), 0);
            }
            int result = setter == 0   ? prop_set_iprop(list, index, c.slot, 1)
                         : setter == 1 ? prop_set_fprop(list, index, c.slot, 1.0)
                                       : prop_set_sprop(list, index, c.slot, "1");
            int expected = setter == 0 ? c.iprop : setter == 1 ? c.fprop : c.sprop;
            EXPECT_EQ(result, expected) << "slot " << c.slot << ", setter " << setter;
            // A refused write must leave the old value, not just return its code.
            if (c.slot == PROP_VALUE && expected < 0) {
                EXPECT_EQ(value(index), "old");
            }
            if (c.slot == PROP_SECTION) {
                EXPECT_EQ(section_of(index), "ROOT");
            }
        }
    }
}

// Null is refused like a text that does not fit; it does not clear the slot. An empty text does
// that.
TEST_F(PropTree, NullTextGivesMinusFour) {
    int index = prop_make_new_prop(list, -1, -1, "A", 0);
    ASSERT_EQ(prop_set_sprop(list, index, PROP_VALUE, "old"), 0);
    EXPECT_EQ(prop_set_sprop(list, index, PROP_VALUE, nullptr), -4);
    EXPECT_EQ(value(index), "old");
}

// The source is the store's own buffer, so the setter has to copy the new text before it releases
// the old one; in the other order it would read freed memory.
TEST_F(PropTree, SlotMayBeSetFromItsOwnText) {
    int index = prop_make_new_prop(list, -1, -1, "A", 0);
    ASSERT_EQ(prop_set_sprop(list, index, PROP_VALUE, "same text"), 0);
    EXPECT_EQ(prop_set_sprop(list, index, PROP_VALUE, prop_get_sprop(list, index, PROP_VALUE)), 0);
    EXPECT_EQ(value(index), "same text");
}

TEST_F(PropTree, AttributeAndTypeChecks) {
    int index = prop_make_new_prop(list, -1, -1, "A", 0);
    EXPECT_EQ(check_attribute(list, index), 1); // none: writable
    EXPECT_EQ(check_data_type(list, index), -1);
    // Only the exact lower-case words count. An empty attribute gives -1, unlike a missing one,
    // which means writable.
    struct {
        const char* attribute;
        int expected;
    } const attributes[] = {{"ro", 0}, {"rw", 1}, {"RO", -1}, {"rw ", -1}, {"", -1}};
    for (const auto& c : attributes) {
        // The attribute slot itself stays writable under "ro"; without that, the "rw" after it
        // could not be stored.
        prop_set_sprop(list, index, PROP_ATTRIBUTE, c.attribute);
        EXPECT_EQ(check_attribute(list, index), c.expected) << '"' << c.attribute << '"';
    }
    // The answer is the character code of the first letter, 105 for 'i', so "int" equals "i". Only
    // i, x, d and s in lower case are accepted.
    struct {
        const char* type;
        int expected;
    } const types[] = {{"i", 105}, {"int", 105}, {"x", 120}, {"d", 100},
                       {"s", 115}, {"I", -1},    {"", -1},   {"f", -1}};
    for (const auto& c : types) {
        prop_set_sprop(list, index, PROP_TYPE, c.type);
        EXPECT_EQ(check_data_type(list, index), c.expected) << '"' << c.type << '"';
    }
}

// All slots of a freed property read as null, its section included, while the section itself stays
// in the list.
TEST_F(PropTree, FreeingAPropertyKeepsTheSection) {
    int index = prop_make_new_prop(list, -1, -1, "A", 0);
    prop_set_sprop(list, index, PROP_VALUE, "v");
    prop_free_prop(list, index);
    EXPECT_EQ(prop_get_sprop(list, index, PROP_NAME), nullptr);
    EXPECT_EQ(prop_get_sprop(list, index, PROP_VALUE), nullptr);
    EXPECT_EQ(prop_get_sprop(list, index, PROP_SECTION), nullptr);
    EXPECT_EQ(prop_get_path(list, "ROOT"), 0);
    EXPECT_EQ(prop_find_prop(list, "A"), -1);
}

TEST_F(PropTree, FreeingTheListForgetsItsSections) {
    prop_make_new_path(list, "S0");
    prop_make_new_prop(list, 0, 7, "LAST", 0); // explicit index far above the automatic ones
    prop_set_sprop(list, 7, PROP_VALUE, "released with the list");
    prop_free_prop_list(list);
    // The released handle is asked on purpose, before a new list can take its place.
    EXPECT_EQ(prop_get_path(list, "S0"), -1);
    EXPECT_EQ(prop_find_prop(list, "LAST"), -1);

    list = prop_make_new_prop_list(8, 0);
    ASSERT_GE(list, 0);
    EXPECT_EQ(prop_get_path(list, "S0"), -1);
    // Section 3 is ignored and ROOT made as section 0, which happens only in a list without
    // sections: none survived the release.
    EXPECT_EQ(prop_make_new_prop(list, 3, -1, "A", 0), 0);
    EXPECT_EQ(prop_get_path(list, "ROOT"), 0);
}

TEST_F(PropTree, HandlesIndexesAndSlotsThatNameNothing) {
    int index = prop_make_new_prop(list, -1, -1, "A", 0);
    // Hides the fixture's value() in this test, so texts are read with prop_get_sprop directly.
    int value = 7;
    double real = 7.0;
    // Below the table, inside it but not in use, one past its end, and far beyond.
    for (int bad_list : {-1, list + 1, int{PROP_LIST_MAX}, INT_MAX}) {
        EXPECT_EQ(prop_make_new_path(bad_list, "S"), -1);
        EXPECT_EQ(prop_get_path(bad_list, "ROOT"), -1);
        EXPECT_EQ(prop_make_new_prop(bad_list, -1, -1, "B", 0), -1);
        EXPECT_EQ(prop_find_prop(bad_list, "A"), -1);
        EXPECT_EQ(prop_set_sprop(bad_list, index, PROP_VALUE, "v"), -1);
        EXPECT_EQ(prop_get_sprop(bad_list, index, PROP_NAME), nullptr);
        EXPECT_EQ(check_attribute(bad_list, index), -1);
        EXPECT_EQ(check_data_type(bad_list, index), -1);
        // Returns nothing to check: the call must simply do no harm, and the last line of the test
        // confirms that A is still there.
        prop_free_prop(bad_list, index);
    }
    for (int bad_index : {-1, 8, INT_MIN}) {
        EXPECT_EQ(prop_set_iprop(list, bad_index, PROP_VALUE, 1), -1);
        EXPECT_EQ(prop_set_fprop(list, bad_index, PROP_VALUE, 1.0), -1);
        EXPECT_EQ(prop_get_iprop(list, bad_index, PROP_VALUE, &value), -1);
        EXPECT_EQ(prop_get_fprop(list, bad_index, PROP_VALUE, &real), -1);
        EXPECT_EQ(prop_get_sprop(list, bad_index, PROP_NAME), nullptr);
        prop_free_prop(list, bad_index);
    }
    EXPECT_EQ(prop_get_sprop(list, index, PROP_SLOTS), nullptr);
    EXPECT_EQ(prop_get_iprop(list, index, PROP_VALUE, &value), -1); // no value yet
    // A failed read sets the output to 0, so the 7 from above is gone.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(prop_make_new_prop(list, -1, -1, nullptr, 0), -1);
    EXPECT_EQ(prop_make_new_path(list, nullptr), -1);
    EXPECT_EQ(set_prop_str(nullptr, PROP_NAME, "x"), -1);
    EXPECT_EQ(prop_get_sprop(list, index, PROP_NAME), std::string("A"));
}

TEST_F(PropTree, TableHolds1024Lists) {
    // The fixture's list is the first entry. The loop expects handles 1, 2, 3 and so on, so the
    // table has to be empty when the test starts; a list left over from an earlier test in the
    // same process would break the numbering.
    std::vector<int> lists{list};
    for (int i = 1; i < PROP_LIST_MAX; ++i) {
        int made = prop_make_new_prop_list(1, 0);
        ASSERT_EQ(made, i);
        lists.push_back(made);
    }
    EXPECT_EQ(prop_make_new_prop_list(1, 0), -1);
    EXPECT_EQ(prop_make_new_prop_list(-1, 0), -1);
    // Releasing them one after the other, without a new list in between, releases each.
    for (int made : lists) prop_free_prop_list(made);
    // Handle 0 is given out again once all are released, and storing it in `list` gives TearDown a
    // live list to free.
    list = prop_make_new_prop_list(8, 0);
    EXPECT_EQ(list, 0);
}

} // namespace
