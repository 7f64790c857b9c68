// The device's settings list: its file with the defaults, ranges that follow the sensor,
// defaults taken from the values in use, and typed access by setting identifier.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "device_fixture.h"
#include "settings_text.h"

namespace {

// Adjacent string literals are joined at compile time before the string is built. The trailing
// slash lets a test append a bare file name.
const std::string samples = KW_SOURCE_DIR "/tests/property/data/";

// The tests share the global device state and the global list index dev_props_list, so this
// fixture puts both back after each test. SetUp builds no list: a test calls build() itself, which
// lets it change the sensor or the state first.
class Settings : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Copied after the base SetUp, so TearDown brings back the state that the base class
        // leaves and not what a previous test wrote.
        saved_val = dev.values;
        saved_image = dev.image;
    }

    void TearDown() override {
        // A negative index means that there is no list. Setting it to -1 after the free keeps a
        // second TearDown from freeing the same list again; RangesFollowTheSensor calls TearDown
        // itself, the first time before any list exists.
        if (dev_props_list >= 0) prop_free_prop_list(dev_props_list);
        dev_props_list = -1;
        // The recorded sections belong to the list just freed, so their count goes with it.
        dev.list.section_count = 0;
        dev.values = saved_val;
        dev.image = saved_image;
        DeviceTest::TearDown();
    }

    // Builds the list for a sensor of `width` columns and `height` rows.
    void build(int width = 640, int height = 480) {
        config.width = width;
        config.height = height;
        // The simulated sensor must have its size before dev_init_props runs, because the ranges
        // of the settings are worked out from it.
        zqs_sim_configure(&config);
        // Cleared between configuring and building, so the journal holds just the driver calls
        // made for the list. SevenSectionsAndAFullList compares it exactly.
        zqs_sim_journal_clear();
        ASSERT_EQ(dev_init_props(), 0);
        ASSERT_GE(dev_props_list, 0);
    }

    // A missing entry becomes the text "(null)", because a std::string must not be built from a
    // null pointer. Tests also compare with that marker to see whether an entry exists.
    std::string text(int id, int slot = PROP_VALUE) const {
        const char* stored = prop_get_sprop(dev_props_list, id, slot);
        return stored != nullptr ? stored : "(null)";
    }

    // Uses EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a
    // function that returns a string.
    std::string saved_file() {
        EXPECT_EQ(prop_write_to_file(dev_props_list, path("camera.ddc").c_str(), 0), 0);
        return read_text_file(path("camera.ddc"));
    }

    dev_values saved_val;
    TImageSize saved_image;
};

TEST_F(Settings, DefaultsFileOnA640ColumnSensor) {
    build(640, 480);
    std::string text = saved_file();
    // The build stamp differs from build to build, so it is cut from both sides here and checked
    // by itself on the next line.
    EXPECT_EQ(without_stamp(text), without_stamp(read_text_file(samples + "defaults_640.ddc")));
    expect_build_stamp(text);
}

TEST_F(Settings, DefaultsFileReadsBackIntoTheDefaults) {
    build(640, 480);
    // Whole numbers, a real and a text are first moved off their defaults. If reading the file
    // skipped one of them, the saved file would differ from the sample.
    int expose = 5, gain = 9;
    double red = 2.0;
    const char* name = "other.pgm";
    dev_set_val(dev_props_list, PELX_EXPOSE, &expose);
    dev_set_val(dev_props_list, PELX_GAIN, &gain);
    dev_set_val(dev_props_list, PELX_RED_GAIN, &red);
    // A text setting takes the address of a pointer to the text, not the text itself.
    dev_set_val(dev_props_list, PELX_SC_WIMG, &name);
    EXPECT_EQ(prop_read_from_file(dev_props_list, (samples + "defaults_640.ddc").c_str(), 0), 0);
    // Reading clamps: the pitch default of 4096 does not fit a sensor of 640 columns.
    std::string expected = without_stamp(read_text_file(samples + "defaults_640.ddc"));
    size_t pitch = expected.find("IPITCH=4096\n");
    // Without this stop a sample lacking the line would make replace() throw on npos. The 12 below
    // is the length of "IPITCH=4096" plus its newline.
    ASSERT_NE(pitch, std::string::npos);
    EXPECT_EQ(without_stamp(saved_file()), expected.replace(pitch, 12, "IPITCH=640\n"));

    // Zeroed so that the non-zero values expected below can come from nowhere but dev_copy_values.
    std::memset(&dev.values, 0, sizeof dev.values);
    std::memset(&dev.image, 0, sizeof dev.image);
    EXPECT_EQ(dev_copy_values(), 0);
    EXPECT_EQ(dev.values.EXPOSE, 20000);
    EXPECT_EQ(dev.values.DAC, 10000);
    EXPECT_EQ(dev.image.width, 640);
    EXPECT_EQ(dev.image.height, 480);
    EXPECT_EQ(dev.image.bpp, 8);
    EXPECT_EQ(dev.values.IPITCH, 640);
    EXPECT_EQ(dev.values.TOV_SEC, 3);
    EXPECT_EQ(dev.values.PARITY, 3);
    EXPECT_EQ(dev.values.RED_GAIN, 1.0);
    EXPECT_STREQ(dev.values.SC_WIMG, "sc_wimg.pgm");
    EXPECT_STREQ(dev.values.SC_BIMG, "sc_bimg.pgm");
}

// The upper limit of the pitch is the sensor's width, so 4096 just fits here and the text comes
// back unchanged, unlike on 640 columns.
TEST_F(Settings, DefaultsFileRoundTripsOnAWideSensor) {
    build(4096, 480); // wide enough for the pitch default: nothing is clamped
    EXPECT_EQ(prop_read_from_file(dev_props_list, (samples + "defaults_640.ddc").c_str(), 0), 0);
    EXPECT_EQ(without_stamp(saved_file()),
              without_stamp(read_text_file(samples + "defaults_640.ddc")));
}

TEST_F(Settings, HandEditedFile) {
    build(640, 480);
    EXPECT_EQ(prop_read_from_file(dev_props_list, (samples + "hand_edited.ddc").c_str(), 0), 0);
    // The list keeps whole numbers as decimal text and reals with fifteen decimals. 1000000, -256
    // and 255 are the same limits that SetValClampsIntoTheRange reaches.
    struct {
        PELX_PROPS_ID id;
        const char* value;
    } const expected[] = {
        {PELX_EXPOSE, "1000000"},
        {PELX_OFFSET, "-256"},
        {PELX_LEDS, "31"},
        {PELX_GAIN, "8"},
        {PELX_IWIDTH, "320"},
        {PELX_DAC, "10000"},
        {PELX_DIG_GAIN, "2.500000000000000"},
        {PELX_RED_GAIN, "255.000000000000000"},
        {PELX_SC_WIMG, "white.pgm"},
        {PELX_RLE_ENABLE, "1"},
        {PELX_RATIO, "0"},
    };
    for (const auto& e : expected) EXPECT_EQ(text(e.id), e.value) << text(e.id, PROP_NAME);
    // Hexadecimal appears when the file is written: the stored text is "31", the file says 0x1f
    // (16 + 15). The leading newline ties the match to the start of a line.
    EXPECT_NE(saved_file().find("\nLEDS=0x1f\n"), std::string::npos);
}

TEST_F(Settings, SevenSectionsAndAFullList) {
    build(640, 480);
    EXPECT_EQ(dev.list.section_count, 7);
    const char* const names[] = {"GLOBALS", "CAPTURE", "BAYER_MOSAIC", "RLE"};
    // Sections 1 to 3 are not looked up by name here; the loop over dev.list.sections covers their
    // numbers.
    const int indexes[] = {0, 4, 5, 6};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(prop_get_path(dev_props_list, names[i]), indexes[i]);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(dev.list.sections[i], i);
    EXPECT_EQ(prop_get_path(dev_props_list, "ROOT"), -1);
    for (int id = 0; id < PELX_PROPS_COUNT; ++id) {
        EXPECT_NE(text(id, PROP_NAME), "(null)") << id;
        EXPECT_EQ(check_attribute(dev_props_list, id), 1) << id;
    }
    // The list has no room left, so a new name is refused with -5, and a name that it already
    // holds gets the same code.
    EXPECT_EQ(prop_make_new_prop(dev_props_list, 0, -1, "EXTRA", 0), -5);
    EXPECT_EQ(prop_make_new_prop(dev_props_list, 0, -1, "EXPOSE", 0), -5);
    // An exact comparison: any further driver call while the list is built fails the test.
    EXPECT_EQ(driver_journal(), (std::vector<std::string>{"get_info(13,0)", "get_info(14,0)"}));
}

TEST_F(Settings, SetValClampsIntoTheRange) {
    build(640, 480);
    // Values inside a range pass unchanged (12345, 0.25), others stop at the nearer limit: 0x1ff
    // is 511, which becomes 255 and is stored in decimal.
    struct {
        PELX_PROPS_ID id;
        double value; // integers for 'i' and 'x' settings
        const char* stored;
    } const cases[] = {
        {PELX_EXPOSE, 2000000, "1000000"},
        {PELX_EXPOSE, 12345, "12345"},
        {PELX_OFFSET, -300, "-256"},
        {PELX_LTRIGDIVIDER, 0, "1"},
        {PELX_LEDS, 0x1ff, "255"},
        {PELX_TOV_SEC, 6001, "6000"},
        {PELX_RED_GAIN, 300.0, "255.000000000000000"},
        {PELX_RED_OFFSET, -300.0, "-256.000000000000000"},
        {PELX_DIG_GAIN, 20.5, "20.000000000000000"},
        {PELX_DISP_GGAIN, 0.25, "0.250000000000000"},
        {PELX_DISP_GGAIN, -1.0, "0.000000000000000"},
        {PELX_RED_OFFSET, std::nan(""), "0.000000000000000"}, // no number: 0
        {PELX_DISP_GGAIN, -std::nan(""), "0.000000000000000"},
    };
    for (const auto& c : cases) {
        bool real = check_data_type(dev_props_list, c.id) == 'd';
        // Left at 0 for real settings, because converting a NaN to int is undefined. dev_set_val
        // gets an untyped pointer, so it must point to a double for type 'd' and to an int for the
        // other rows.
        int whole = real ? 0 : static_cast<int>(c.value);
        const void* source = real ? static_cast<const void*>(&c.value) : &whole;
        EXPECT_EQ(dev_set_val(dev_props_list, c.id, source), 0);
        EXPECT_EQ(text(c.id), c.stored) << text(c.id, PROP_NAME) << " " << c.value;
    }
    const char* name = "mine.pgm";
    EXPECT_EQ(dev_set_val(dev_props_list, PELX_SC_BIMG, &name), 0);
    EXPECT_EQ(text(PELX_SC_BIMG), "mine.pgm");
    const char* none = nullptr;
    // The argument is valid but the text it points to is null, which gives -4. A null argument
    // itself gives -1, as GetValByType checks.
    EXPECT_EQ(dev_set_val(dev_props_list, PELX_SC_BIMG, &none), -4);
}

TEST_F(Settings, CreatorForAKnownNameLeavesTheOtherSettingsAlone) {
    // This list is separate from dev_props_list, so TearDown does not free it and the test does so
    // at its end.
    const int list = prop_make_new_prop_list(4, 4);
    ASSERT_GE(list, 0);
    const int path = prop_make_new_path(list, "ONE");
    char a[] = "A", b[] = "B";
    ASSERT_EQ(dev_init_i_prop(a, list, path, PELX_EXPOSE, 0, 10, 5), 0);
    ASSERT_EQ(dev_init_x_prop(b, list, path, PELX_GAIN, 0, 20, 6), 0);
    // "A" is made again under the identifier that "B" holds: "A" itself gets the new values.
    EXPECT_EQ(dev_init_f_prop(a, list, path, PELX_GAIN, 0.0, 99.0, 7.0), 0);
    EXPECT_STREQ(prop_get_sprop(list, 0, PROP_VALUE), "7.000000000000000");
    // The creator named with 'f' makes a setting of type 'd', so "A" has changed from a whole
    // number to a real.
    EXPECT_STREQ(prop_get_sprop(list, 0, PROP_TYPE), "d");
    // Had the identifier picked the entry, "B" would now hold 7 with a maximum of 99. It keeps 6
    // and 20.
    EXPECT_STREQ(prop_get_sprop(list, 1, PROP_NAME), "B");
    EXPECT_STREQ(prop_get_sprop(list, 1, PROP_VALUE), "6");
    EXPECT_STREQ(prop_get_sprop(list, 1, PROP_MAX), "20");
    EXPECT_STREQ(prop_get_sprop(list, 1, PROP_TYPE), "x");
    char c[] = "C", text[] = "t";
    // The known name "B" turns entry 1 into a text and adds nothing, so index 2 stays empty until
    // the new name "C" takes it under the same identifier.
    EXPECT_EQ(dev_init_s_prop(b, list, path, PELX_RATIO, text), 0);
    EXPECT_STREQ(prop_get_sprop(list, 1, PROP_VALUE), "t");
    EXPECT_EQ(prop_get_sprop(list, 2, PROP_NAME), nullptr);
    EXPECT_EQ(dev_init_s_prop(c, list, path, PELX_RATIO, text), 0);
    EXPECT_STREQ(prop_get_sprop(list, 2, PROP_NAME), "C");
    prop_free_prop_list(list);
}

TEST_F(Settings, RangesFollowTheSensor) {
    // With 480 rows the top row ends at 479 and DISPY at 4 x 480 = 1920. The one-row sensor counts
    // as 16382 rows instead: ITOP ends at 16381 and DISPY at 4 x 16382 = 65528.
    struct {
        int width, height;
        PELX_PROPS_ID id;
        int lowest, highest;
    } const cases[] = {
        {640, 480, PELX_ILEFT, 0, 639},    {640, 480, PELX_ITOP, 0, 479},
        {640, 480, PELX_IWIDTH, 64, 640},  {640, 480, PELX_IHEIGHT, 1, 480},
        {640, 480, PELX_IPITCH, 64, 640},  {640, 480, PELX_DISPX, 0, 640},
        {640, 480, PELX_DISPY, 0, 1920},   {640, 480, PELX_CAPTX, 0, 640},
        {640, 480, PELX_CAPTY, 0, 1920},   {2048, 1, PELX_ILEFT, 0, 2047},
        {2048, 1, PELX_ITOP, 0, 16381},    {2048, 1, PELX_IWIDTH, 64, 2048},
        {2048, 1, PELX_IHEIGHT, 1, 16382}, {2048, 1, PELX_DISPY, 0, 65528},
        {2048, 1, PELX_CAPTY, 0, 65528},   {2048, 1, PELX_DISPX, 0, 2048},
    };
    for (const auto& c : cases) {
        // The test framework has already run SetUp once, so each case first undoes the previous
        // setup and then starts with a fresh state and list.
        TearDown();
        SetUp();
        build(c.width, c.height);
        // Both probes lie far outside every range in the table, so the value read back after
        // clamping is the limit itself.
        for (int probe : {-1000000, 1000000}) {
            int stored = 0;
            EXPECT_EQ(dev_set_val(dev_props_list, c.id, &probe), 0);
            EXPECT_EQ(dev_get_val(dev_props_list, c.id, &stored), 0);
            EXPECT_EQ(stored, probe < 0 ? c.lowest : c.highest)
                << text(c.id, PROP_NAME) << " on " << c.width << "x" << c.height;
        }
    }
}

TEST_F(Settings, DefaultsComeFromTheValuesInUse) {
    // The state is filled before build(), because the defaults are read from it while the list is
    // made.
    dev.values.EXPOSE = 1234;
    dev.values.LEDS = 0x42;
    dev.image.width = 320;
    dev.image.left = 8;
    dev.values.RED_GAIN = 2.5;
    dev.values.RLE_ENABLE = 1;
    // These settings start from their own defaults whatever the state holds.
    dev.values.AUTO_OFFSET = 1;
    dev.values.TOV_SEC = 9;
    dev.values.COL_BINNING = 4;
    std::strcpy(dev.values.SC_WIMG, "mine.pgm");
    build(640, 480);
    // LEDS was set as 0x42 and is stored as decimal 66. DISP_GGAIN has no variable in the state
    // from which a default could come.
    struct {
        PELX_PROPS_ID id;
        const char* value;
    } const expected[] = {
        {PELX_EXPOSE, "1234"},
        {PELX_LEDS, "66"},
        {PELX_IWIDTH, "320"},
        {PELX_ILEFT, "8"},
        {PELX_RED_GAIN, "2.500000000000000"},
        {PELX_RLE_ENABLE, "1"},
        {PELX_AUTO_OFFSET, "0"},
        {PELX_TOV_SEC, "3"},
        {PELX_COL_BINNING, "1"},
        {PELX_SC_WIMG, "sc_wimg.pgm"},
        {PELX_DISP_GGAIN, "1.000000000000000"},
        {PELX_IPITCH, "4096"}, // defaults are not clamped
    };
    for (const auto& e : expected) EXPECT_EQ(text(e.id), e.value) << text(e.id, PROP_NAME);
}

TEST_F(Settings, GetValByType) {
    build(640, 480);
    char name[260];
    std::memset(name, 'z', sizeof name);
    // A terminator at the end keeps the string comparison inside the buffer even if the call wrote
    // none.
    name[255] = '\0';
    EXPECT_EQ(dev_get_val(dev_props_list, PELX_SC_WIMG, name), 0);
    EXPECT_STREQ(name, "sc_wimg.pgm");
    // The name has 11 characters and its terminator sits at index 11, so index 12 must be
    // untouched: the call does not pad the buffer.
    EXPECT_EQ(name[12], 'z');

    // A text that the settings file cannot carry is refused; the longest that it carries
    // ("SC_BIMG=" and 247 characters) fits the device's buffers.
    const std::string long_name(300, 'n');
    EXPECT_EQ(prop_set_sprop(dev_props_list, PELX_SC_BIMG, PROP_VALUE, long_name.c_str()), -4);
    // "SC_BIMG=" takes 8 characters, which leaves 247 of a 255-character line for the value.
    const std::string longest(255 - 8, 'n');
    EXPECT_EQ(prop_set_sprop(dev_props_list, PELX_SC_BIMG, PROP_VALUE, longest.c_str()), 0);
    std::memset(name, 'z', sizeof name);
    EXPECT_EQ(dev_get_val(dev_props_list, PELX_SC_BIMG, name), 0);
    EXPECT_EQ(std::string(name), longest);
    // The 247 characters end with a terminator at index 247, so the filler must survive from index
    // 248 on.
    EXPECT_EQ(std::string(name + 248, 4), "zzzz");

    int number = -1;
    prop_set_sprop(dev_props_list, PELX_LEDS, PROP_VALUE, "0x1f");
    EXPECT_EQ(dev_get_val(dev_props_list, PELX_LEDS, &number), 0);
    EXPECT_EQ(number, 31);
    // Text that is no number makes the read fail and also overwrites the result with 0, here
    // replacing the earlier 31.
    prop_set_sprop(dev_props_list, PELX_GAIN, PROP_VALUE, "abc");
    EXPECT_EQ(dev_get_val(dev_props_list, PELX_GAIN, &number), -1);
    EXPECT_EQ(number, 0);
    double real = 0.0;
    // dev_set_val would cut this to the limit of 20, but prop_set_sprop stores the text as given
    // and dev_get_val returns it as it is.
    prop_set_sprop(dev_props_list, PELX_DIG_GAIN, PROP_VALUE, "30.5"); // not checked on reading
    EXPECT_EQ(dev_get_val(dev_props_list, PELX_DIG_GAIN, &real), 0);
    EXPECT_EQ(real, 30.5);

    // A marker: calls refused for a wrong identifier, list or pointer must leave the caller's
    // number alone, unlike the "abc" case above.
    number = 77;
    EXPECT_EQ(dev_get_val(dev_props_list, PELX_SC_WIMG, nullptr), -1);
    EXPECT_EQ(dev_get_val(dev_props_list, PELX_PROPS_COUNT, &number), -1);
    EXPECT_EQ(dev_get_val(dev_props_list, -1, &number), -1);
    EXPECT_EQ(dev_get_val(dev_props_list + 1, PELX_GAIN, &number), -1);
    EXPECT_EQ(dev_set_val(dev_props_list, PELX_PROPS_COUNT, &number), -1);
    EXPECT_EQ(dev_set_val(dev_props_list, PELX_GAIN, nullptr), -1);
    EXPECT_EQ(number, 77);
}

TEST_F(Settings, EverySettingButOneHasItsOwnVariable) {
    std::set<void*> seen;
    const char* first = reinterpret_cast<const char*>(&dev.values);
    const char* image = reinterpret_cast<const char*>(&dev.image);
    for (int id = 0; id < PELX_PROPS_COUNT; ++id) {
        void* address = dev_value_address(id);
        if (id == PELX_DISP_GGAIN) {
            // This setting lives in the list alone, so code that uses dev_value_address must
            // expect null for a valid identifier too.
            EXPECT_EQ(address, nullptr);
            continue;
        }
        const char* at = static_cast<const char*>(address);
        EXPECT_TRUE((at >= first && at < first + sizeof dev.values) ||
                    (at >= image && at < image + sizeof dev.image))
            << id;
        // insert() reports false for an address already in the set, which would mean that two
        // settings share one variable.
        EXPECT_TRUE(seen.insert(address).second) << id;
    }
    EXPECT_EQ(dev_value_address(-1), nullptr);
    EXPECT_EQ(dev_value_address(PELX_PROPS_COUNT), nullptr);
}

TEST_F(Settings, CopyValuesIntoTheState) {
    build(640, 480);
    // Values outside the ranges, so that each setting's number is its own.
    for (int id = 0; id < PELX_PROPS_COUNT; ++id) {
        std::string value = std::to_string(100 + id);
        if (check_data_type(dev_props_list, id) == 'd') value = std::to_string(id) + ".5";
        if (check_data_type(dev_props_list, id) == 's') value = "file" + std::to_string(id);
        // Written with prop_set_sprop because dev_set_val would clamp, and several settings could
        // then end up with the same number.
        ASSERT_EQ(prop_set_sprop(dev_props_list, id, PROP_VALUE, value.c_str()), 0);
    }
    EXPECT_EQ(dev_copy_values(), 0);
    // Each number leads back to its identifier: 100 is identifier 0, 111 is 11, 39.5 is 39 and
    // "file29" is 29. A value landing in the wrong variable therefore shows where it came from.
    EXPECT_EQ(dev.values.EXPOSE, 100);
    EXPECT_EQ(dev.values.AUTO_OFFSET, 104);
    EXPECT_EQ(dev.values.QVGA, 108);
    EXPECT_EQ(dev.values.LEDS, 111);
    EXPECT_EQ(dev.values.LINE_DELAY, 116);
    EXPECT_EQ(dev.image.left, 117);
    EXPECT_EQ(dev.image.top, 118);
    EXPECT_EQ(dev.image.width, 119);
    EXPECT_EQ(dev.image.height, 120);
    // The pitch comes between height and bits per pixel in identifier order, yet it is kept in
    // dev.values while its neighbours go to dev.image.
    EXPECT_EQ(dev.values.IPITCH, 121);
    EXPECT_EQ(dev.image.bpp, 122);
    EXPECT_EQ(dev.values.BYPP, 123);
    EXPECT_EQ(dev.values.CAPTY, 127);
    EXPECT_EQ(dev.values.SHADCORR, 128);
    EXPECT_STREQ(dev.values.SC_WIMG, "file29");
    EXPECT_STREQ(dev.values.SC_BIMG, "file30");
    EXPECT_EQ(dev.values.LTRIG_FAST_INPUT, 134);
    EXPECT_EQ(dev.values.TO_SNAP, 135);
    EXPECT_EQ(dev.values.TOV_USEC, 137);
    EXPECT_EQ(dev.values.PARITY, 138);
    EXPECT_EQ(dev.values.RED_GAIN, 39.5);
    EXPECT_EQ(dev.values.BULE_OFFSET, 44.5);
    EXPECT_EQ(dev.values.DIG_GAIN, 45.5);
    EXPECT_EQ(dev.values.BINNING_MODE, 147);
    EXPECT_EQ(dev.values.LINE_BINNING, 150);
    EXPECT_EQ(dev.values.RLE_ENABLE, 151);
}

TEST_F(Settings, CopyStopsAtTheFirstSettingWithoutANumber) {
    build(640, 480);
    prop_set_sprop(dev_props_list, PELX_EXPOSE, PROP_VALUE, "777");
    prop_set_sprop(dev_props_list, PELX_GAIN, PROP_VALUE, "abc");
    prop_set_sprop(dev_props_list, PELX_OFFSET, PROP_VALUE, "55");
    // Set to a non-zero value so that the 0 expected below is seen to be written by the failed
    // copy.
    dev.values.GAIN = 9;
    EXPECT_EQ(dev_copy_values(), -1);
    // Settings copied before the failure keep their new values. After -1 the state is a mix of new
    // and old, not the state from before the call.
    EXPECT_EQ(dev.values.EXPOSE, 777);
    EXPECT_EQ(dev.values.GAIN, 0);
    EXPECT_EQ(dev.values.OFFSET, 0); // copied after GAIN: not reached
}

} // namespace
