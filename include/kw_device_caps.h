/* Capability identifiers of the camera device, each once with the type of the host's variable
 * that DEV_ControlCaps reads and DEV_InquireCaps writes: an int (signed 32 bits), a double, or
 * none (the value is not looked at).  The identifiers named HOST belong to the host's
 * numbering; the device accepts them without effect (95 to 97, 106 to 108, 140, 142, 143) or
 * answers 1 (141). */
#ifndef KW_DEVICE_CAPS_H
#define KW_DEVICE_CAPS_H

#define KW_DEVICE_CAPS(X)                                                                          \
    X(DEV_CAP_HOST_95, 95, NONE)                                                                   \
    X(DEV_CAP_HOST_96, 96, NONE)                                                                   \
    X(DEV_CAP_HOST_97, 97, NONE)                                                                   \
    X(DEV_CAP_TRIGGER_MODE, 98, INT)                                                               \
    X(DEV_CAP_WIDTH, 100, INT)                                                                     \
    X(DEV_CAP_HEIGHT, 101, INT)                                                                    \
    X(DEV_CAP_LEFT, 102, INT)                                                                      \
    X(DEV_CAP_TOP, 103, INT)                                                                       \
    X(DEV_CAP_BITS_PER_SAMPLE, 104, INT)                                                           \
    X(DEV_CAP_SAMPLES_PER_PIXEL, 105, INT)                                                         \
    X(DEV_CAP_HOST_106, 106, NONE)                                                                 \
    X(DEV_CAP_HOST_107, 107, NONE)                                                                 \
    X(DEV_CAP_HOST_108, 108, NONE)                                                                 \
    X(DEV_CAP_HOST_140, 140, NONE)                                                                 \
    X(DEV_CAP_HOST_141, 141, INT)                                                                  \
    X(DEV_CAP_HOST_142, 142, NONE)                                                                 \
    X(DEV_CAP_HOST_143, 143, NONE)                                                                 \
    X(DEV_CAP_EXPOSE, 144, INT)                                                                    \
    X(DEV_CAP_GAIN, 145, INT)                                                                      \
    X(DEV_CAP_QVGA, 146, INT)                                                                      \
    X(DEV_CAP_SWITCH, 147, INT)                                                                    \
    X(DEV_CAP_FLASH, 148, INT)                                                                     \
    X(DEV_CAP_PITCH, 149, INT)                                                                     \
    X(DEV_CAP_RED_GAIN, 200, DOUBLE)                                                               \
    X(DEV_CAP_RED_OFFSET, 201, DOUBLE)                                                             \
    X(DEV_CAP_GREEN_GAIN, 202, DOUBLE)                                                             \
    X(DEV_CAP_GREEN_OFFSET, 203, DOUBLE)                                                           \
    X(DEV_CAP_BLUE_GAIN, 204, DOUBLE)                                                              \
    X(DEV_CAP_BLUE_OFFSET, 205, DOUBLE)                                                            \
    X(DEV_CAP_DIG_GAIN, 206, DOUBLE)                                                               \
    X(DEV_CAP_PARITY, 207, INT)                                                                    \
    X(DEV_CAP_DISP_GGAIN, 208, DOUBLE)

enum KW_DEVICE_CAP {
#define KW_DEVICE_CAP_NAME(name, id, argument) name = id,
    KW_DEVICE_CAPS(KW_DEVICE_CAP_NAME)
#undef KW_DEVICE_CAP_NAME
};

/* The type of the host's variable of a capability. */
enum KW_DEVICE_CAP_ARGUMENT {
    DEV_CAP_ARGUMENT_UNKNOWN = -1, /* an identifier the device does not know */
    DEV_CAP_ARGUMENT_NONE = 0,
    DEV_CAP_ARGUMENT_INT = 1,
    DEV_CAP_ARGUMENT_DOUBLE = 2
};

/* DEV_CAP_ARGUMENT_* of capability `id`. */
static inline enum KW_DEVICE_CAP_ARGUMENT kw_device_cap_argument(int id) {
    switch (id) {
#define KW_DEVICE_CAP_ARGUMENT(name, number, argument)                                             \
    case number: return DEV_CAP_ARGUMENT_##argument;
        KW_DEVICE_CAPS(KW_DEVICE_CAP_ARGUMENT)
#undef KW_DEVICE_CAP_ARGUMENT
    default: return DEV_CAP_ARGUMENT_UNKNOWN;
    }
}

/* Identifiers of DEV_Control. */
enum KW_DEVICE_CONTROL {
    DEV_CTL_GRAB_MODE = 150,    /* DEV_GRAB_MODE_*; any other value changes nothing */
    DEV_CTL_WHITE_BALANCE = 151 /* white balance after each grab: on when not 0 */
};

/* Values of DEV_CTL_GRAB_MODE. */
enum KW_DEVICE_GRAB_MODE {
    DEV_GRAB_MODE_SNAP = 0,  /* snap and wait (the mode at load) */
    DEV_GRAB_MODE_DOUBLE = 1 /* double-buffered */
};

/* Identifiers of DEV_Inquire.  The four facts are the host's; the device answers them from
 * the glob_dev fields of the same numbers. */
enum KW_DEVICE_INQUIRY {
    DEV_INQ_FACT_126 = 126,     /* glob_dev.inquiry_126 */
    DEV_INQ_FACT_127 = 127,     /* glob_dev.inquiry_127 */
    DEV_INQ_FACT_134 = 134,     /* glob_dev.inquiry_134 */
    DEV_INQ_FACT_135 = 135,     /* glob_dev.inquiry_135 */
    DEV_INQ_HANDLE = 142,       /* the device handle itself */
    DEV_INQ_WHITE_BALANCE = 151 /* the value last given to DEV_CTL_WHITE_BALANCE */
};

/* Modes of DEV_InquireCapsList: what its key names and what it hands out. */
enum KW_DEVICE_CAPS_LIST_MODE {
    DEV_CAPS_LIST_BY_INDEX = 1,  /* key: an entry index; hands out that entry */
    DEV_CAPS_LIST_BY_ID = 2,     /* key: a capability identifier; hands out its first entry */
    DEV_CAPS_LIST_BY_ID_ALT = 3, /* the same as DEV_CAPS_LIST_BY_ID */
    DEV_CAPS_LIST_COUNT = 4      /* key unused; hands out the address of the entry count */
};

#endif
