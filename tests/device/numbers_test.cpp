// The numbers that hosts know: every name of the device's interface against its literal
// number, so that a wrong number in a header fails here and not only in a host.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <set>
#include <string>

#include "kw_device.h"
#include "kw_device_caps.h"

namespace {

struct named_number {
    const char* name;
    int value;  // the header's
    int number; // the host's
};
#define NAMED(name, number)                                                                        \
    { #name, name, number }

// Every row's name has the host's number, and every name of `names` (the header's list of
// them) has one row: a name added to the header without its number here fails.
void expect_pinned(const named_number* rows, std::size_t count,
                   const std::set<std::string>& names) {
    std::set<std::string> pinned;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i].value, rows[i].number) << rows[i].name;
        EXPECT_TRUE(pinned.insert(rows[i].name).second) << rows[i].name << " has two rows";
    }
    for (const std::string& name : names)
        EXPECT_EQ(pinned.count(name), 1u) << name << " has no row";
}

TEST(HostNumbers, CapabilityIdentifiersAndTheirArgumentTypes) {
    struct capability {
        named_number id;
        KW_DEVICE_CAP_ARGUMENT argument;
    };
    constexpr KW_DEVICE_CAP_ARGUMENT none = DEV_CAP_ARGUMENT_NONE;
    constexpr KW_DEVICE_CAP_ARGUMENT integer = DEV_CAP_ARGUMENT_INT;
    constexpr KW_DEVICE_CAP_ARGUMENT real = DEV_CAP_ARGUMENT_DOUBLE;
    const capability capabilities[] = {
        {NAMED(DEV_CAP_HOST_95, 95), none},
        {NAMED(DEV_CAP_HOST_96, 96), none},
        {NAMED(DEV_CAP_HOST_97, 97), none},
        {NAMED(DEV_CAP_TRIGGER_MODE, 98), integer},
        {NAMED(DEV_CAP_WIDTH, 100), integer},
        {NAMED(DEV_CAP_HEIGHT, 101), integer},
        {NAMED(DEV_CAP_LEFT, 102), integer},
        {NAMED(DEV_CAP_TOP, 103), integer},
        {NAMED(DEV_CAP_BITS_PER_SAMPLE, 104), integer},
        {NAMED(DEV_CAP_SAMPLES_PER_PIXEL, 105), integer},
        {NAMED(DEV_CAP_HOST_106, 106), none},
        {NAMED(DEV_CAP_HOST_107, 107), none},
        {NAMED(DEV_CAP_HOST_108, 108), none},
        {NAMED(DEV_CAP_HOST_140, 140), none},
        {NAMED(DEV_CAP_HOST_141, 141), integer},
        {NAMED(DEV_CAP_HOST_142, 142), none},
        {NAMED(DEV_CAP_HOST_143, 143), none},
        {NAMED(DEV_CAP_EXPOSE, 144), integer},
        {NAMED(DEV_CAP_GAIN, 145), integer},
        {NAMED(DEV_CAP_QVGA, 146), integer},
        {NAMED(DEV_CAP_SWITCH, 147), integer},
        {NAMED(DEV_CAP_FLASH, 148), integer},
        {NAMED(DEV_CAP_PITCH, 149), integer},
        {NAMED(DEV_CAP_RED_GAIN, 200), real},
        {NAMED(DEV_CAP_RED_OFFSET, 201), real},
        {NAMED(DEV_CAP_GREEN_GAIN, 202), real},
        {NAMED(DEV_CAP_GREEN_OFFSET, 203), real},
        {NAMED(DEV_CAP_BLUE_GAIN, 204), real},
        {NAMED(DEV_CAP_BLUE_OFFSET, 205), real},
        {NAMED(DEV_CAP_DIG_GAIN, 206), real},
        {NAMED(DEV_CAP_PARITY, 207), integer},
        {NAMED(DEV_CAP_DISP_GGAIN, 208), real},
    };
    named_number ids[std::size(capabilities)];
    for (std::size_t i = 0; i < std::size(capabilities); ++i) {
        ids[i] = capabilities[i].id;
        EXPECT_EQ(kw_device_cap_argument(capabilities[i].id.number), capabilities[i].argument)
            << capabilities[i].id.name;
    }
#define KW_CAP_NAME(name, number, argument) #name,
    expect_pinned(ids, std::size(ids), {KW_DEVICE_CAPS(KW_CAP_NAME)});
#undef KW_CAP_NAME
    EXPECT_EQ(kw_device_cap_argument(99), DEV_CAP_ARGUMENT_UNKNOWN);
}

TEST(HostNumbers, ControlInquiryAndCapabilityListNumbers) {
    const named_number numbers[] = {
        NAMED(DEV_CTL_GRAB_MODE, 150),     NAMED(DEV_CTL_WHITE_BALANCE, 151),
        NAMED(DEV_GRAB_MODE_SNAP, 0),      NAMED(DEV_GRAB_MODE_DOUBLE, 1),
        NAMED(DEV_INQ_FACT_126, 126),      NAMED(DEV_INQ_FACT_127, 127),
        NAMED(DEV_INQ_FACT_134, 134),      NAMED(DEV_INQ_FACT_135, 135),
        NAMED(DEV_INQ_HANDLE, 142),        NAMED(DEV_INQ_WHITE_BALANCE, 151),
        NAMED(DEV_CAPS_LIST_BY_INDEX, 1),  NAMED(DEV_CAPS_LIST_BY_ID, 2),
        NAMED(DEV_CAPS_LIST_BY_ID_ALT, 3), NAMED(DEV_CAPS_LIST_COUNT, 4),
    };
    expect_pinned(numbers, std::size(numbers), {});
}

TEST(HostNumbers, SettingIdentifiers) {
    const named_number ids[] = {
        NAMED(PELX_EXPOSE, 0),
        NAMED(PELX_GAIN, 1),
        NAMED(PELX_RATIO, 2),
        NAMED(PELX_OFFSET, 3),
        NAMED(PELX_AUTO_OFFSET, 4),
        NAMED(PELX_DAC, 5),
        NAMED(PELX_TRIGMOD, 6),
        NAMED(PELX_VIDEOMOD, 7),
        NAMED(PELX_QVGA, 8),
        NAMED(PELX_FLASH, 9),
        NAMED(PELX_DATACLIP, 10),
        NAMED(PELX_LEDS, 11),
        NAMED(PELX_DIGIO, 12),
        NAMED(PELX_HSPEED_READ_OUT, 13),
        NAMED(PELX_OVERL_EXPOSE, 14),
        NAMED(PELX_FRAME_DELAY, 15),
        NAMED(PELX_LINE_DELAY, 16),
        NAMED(PELX_ILEFT, 17),
        NAMED(PELX_ITOP, 18),
        NAMED(PELX_IWIDTH, 19),
        NAMED(PELX_IHEIGHT, 20),
        NAMED(PELX_IPITCH, 21),
        NAMED(PELX_BPP, 22),
        NAMED(PELX_BYPP, 23),
        NAMED(PELX_DISPX, 24),
        NAMED(PELX_DISPY, 25),
        NAMED(PELX_CAPTX, 26),
        NAMED(PELX_CAPTY, 27),
        NAMED(PELX_SHADCORR, 28),
        NAMED(PELX_SC_WIMG, 29),
        NAMED(PELX_SC_BIMG, 30),
        NAMED(PELX_LTRIGMODE, 31),
        NAMED(PELX_LTRIGDIVIDER, 32),
        NAMED(PELX_SKIP_PIXELS, 33),
        NAMED(PELX_LTRIG_FAST_INPUT, 34),
        NAMED(PELX_TO_SNAP, 35),
        NAMED(PELX_TOV_SEC, 36),
        NAMED(PELX_TOV_USEC, 37),
        NAMED(PELX_PARITY, 38),
        NAMED(PELX_RED_GAIN, 39),
        NAMED(PELX_RED_OFFSET, 40),
        NAMED(PELX_GREEN_GAIN, 41),
        NAMED(PELX_GREEN_OFFSET, 42),
        NAMED(PELX_BULE_GAIN, 43),
        NAMED(PELX_BULE_OFFSET, 44),
        NAMED(PELX_DIG_GAIN, 45),
        NAMED(PELX_DISP_GGAIN, 46),
        NAMED(PELX_BINNING_MODE, 47),
        NAMED(PELX_BINNING_OPT, 48),
        NAMED(PELX_COL_BINNING, 49),
        NAMED(PELX_LINE_BINNING, 50),
        NAMED(PELX_RLE_ENABLE, 51),
        NAMED(PELX_PROPS_COUNT, 52),
    };
#define KW_PELX_NAME(key, ...) "PELX_" #key,
    expect_pinned(ids, std::size(ids), {KW_DEVICE_SETTINGS(KW_PELX_NAME)});
#undef KW_PELX_NAME
}

#undef NAMED

} // namespace
