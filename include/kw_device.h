/* Camera device plug-in: entry points, exported records and exported helpers. */
#ifndef KW_DEVICE_H
#define KW_DEVICE_H

#include <stdint.h>
#include <sys/time.h>

#include "kw_device_errors.h"
#include "kw_device_settings.h"
#include "kw_property.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { HANDLE_BASE = 40000 };

/* Setting identifiers PELX_<key>, made from the setting rows (kw_device_settings.h); also the
 * settings' indexes in the settings list. */
#define KW_PELX_ID(key, id, ...) PELX_##key = id,
#define KW_PELX_ONE(...) +1
typedef enum PELX_PROPS_ID {
    KW_DEVICE_SETTINGS(KW_PELX_ID) PELX_PROPS_COUNT = 0 KW_DEVICE_SETTINGS(KW_PELX_ONE)
} PELX_PROPS_ID;
#undef KW_PELX_ID
#undef KW_PELX_ONE

/* Kind of a capability's range record.  A 32-bit integer: hosts may store any value there, and
 * values that name no kind are simply unknown.  C++ gives the enumeration that fixed type; C,
 * which cannot, names the kinds in the enumeration and keeps the field an int32_t, so that the
 * records below have the same layout in both languages. */
enum DCTL_RANGETYPE
#ifdef __cplusplus
    : int32_t
#endif
{
    DCTL_RANGE_NONE = 0,
    DCTL_RANGE_INT = 1,       /* DCTL_RANGE_I */
    DCTL_RANGE_WORDS = 2,     /* four 32-bit words */
    DCTL_RANGE_BYTES32 = 3,   /* 32 bytes */
    DCTL_RANGE_LIST_INT = 4,  /* DCTL_RANGE_L */
    DCTL_RANGE_LIST_INT2 = 5, /* DCTL_RANGE_L */
    DCTL_RANGE_LIST_DBL = 6,  /* DCTL_RANGE_D */
    DCTL_RANGE_ENUM_INT = 7,  /* DCTL_RANGE_EI */
    DCTL_RANGE_ENUM_DBL = 8,  /* DCTL_RANGE_ED */
    DCTL_RANGE_VALUE = 9      /* one 32-bit value */
};
#ifdef __cplusplus
typedef enum DCTL_RANGETYPE DCTL_RANGETYPE;
#else
typedef int32_t DCTL_RANGETYPE;
#endif
/* A compile-time check that C99 understands as well: a negative array size fails. */
typedef char DCTL_RANGETYPE_is_32_bits[sizeof(DCTL_RANGETYPE) == 4 ? 1 : -1];

/* Range records by kind. */
typedef struct DCTL_RANGE_I { /* kind 1 */
    int32_t min, max, step, def;
} DCTL_RANGE_I;
typedef struct DCTL_RANGE_W { /* kind 2 */
    int32_t word[4];
} DCTL_RANGE_W;
typedef struct DCTL_RANGE_B { /* kind 3 */
    unsigned char byte[32];
} DCTL_RANGE_B;
typedef struct DCTL_RANGE_L { /* kinds 4 and 5 */
    int32_t word0, word1;
    int32_t count;
    int32_t* values;
    int32_t word4;
} DCTL_RANGE_L;
typedef struct DCTL_RANGE_D { /* kind 6 */
    double value0, value1;
    int32_t count;
    double* values;
    double value2;
} DCTL_RANGE_D;
typedef struct DCTL_RANGE_EI { /* kind 7 */
    int32_t count;
    int32_t* values;
    char** texts;
    int32_t word3;
} DCTL_RANGE_EI;
typedef struct DCTL_RANGE_ED { /* kind 8 */
    int32_t count;
    double* values;
    char** texts;
    int32_t unused;
    double value;
} DCTL_RANGE_ED;
typedef struct DCTL_RANGE_V { /* kind 9 */
    int32_t value;
} DCTL_RANGE_V;

/* One entry of a capability list. */
typedef struct DSTR_PROPERTY_LIST {
    int32_t id;
    char* name;
    char* description;
    DCTL_RANGETYPE range_type;
    void* range;
} DSTR_PROPERTY_LIST;

/* The device record that the host reads (736 bytes on the camera). */
typedef struct KW_DEVICE_RECORD {
    int32_t handle;      /* 0 */
    int32_t inquiry_135; /* 4 */
    int32_t reserved_8;
    int32_t word_12;         /* 12: 1 after open */
    int32_t word_16;         /* 16: 0 after open */
    const char* driver_name; /* 20: "libzqs" */
    int32_t reserved_24[6];
    int32_t inquiry_127; /* 48 */
    int32_t reserved_52[13];
    int32_t inquiry_134; /* 104 */
    int32_t reserved_108[30];
    int32_t open_window[4]; /* 228: left, top, width, height before the settings file is read */
    int32_t reserved_244[2];
    int32_t inquiry_126; /* 252 */
    int32_t reserved_256[116];
    int32_t caps_count;            /* 720 */
    DSTR_PROPERTY_LIST* caps_list; /* 724 */
    int32_t reserved_728[2];
} KW_DEVICE_RECORD;

/* Image window and depth of the device. */
typedef struct TImageSize {
    int32_t left, top, width, height;
    int32_t bpp;
    int32_t reserved;
} TImageSize;

/* One capture image of double-buffered capture. */
typedef struct TCaptImage {
    int32_t x, y; /* capture position: 0, index x image height */
    unsigned char* address;
    long child;  /* -1 when none */
    long parent; /* -1 when none */
} TCaptImage;

extern KW_DEVICE_RECORD glob_dev;
extern int32_t kw_device__;

/* Entry points.  Results: 1 success, 0 failure (code recorded in the imaging library).
 * Throwing entry points raise the code as an int instead. */
int DEV_Open(long* handle, const char* settings_file); /* throws */
int DEV_Close(long handle);                            /* never fails */
int DEV_Grab(long handle, long* buf);
int DEV_GrabAccumulate(long handle, long* buf, ...);
int DEV_GrabSubtract(long handle, long other, long* buf);
int DEV_GrabTimed(long handle, long* buf, ...);
int DEV_GrabShadingCorrection(long handle, long white_buf, long black_buf, long* buf,
                              int mode);                    /* throws */
int DEV_ControlCaps(int handle, int id, const void* value); /* throws */
int DEV_InquireCaps(int handle, int id, void* value);       /* throws */
int DEV_Control(int handle, int id, const void* value);     /* throws */
int DEV_Inquire(int handle, int id, void* value);           /* throws */
int DEV_GetInfoString(void* info);                          /* writes 31 bytes */
int DEV_GetCapsList(int handle);
int DEV_InquireCapsList(int handle, long key, long mode, long* id, char** name, char** description,
                        DCTL_RANGETYPE* range_type, void** range);
int DEV_GetVersion(char* text, long size);

/* Entry points that do nothing on this platform: warn once on stderr, return 1. */
int DEV_HookEvent(long handle, void* arg);
int DEV_RegWndMessage(long handle, void* arg);
int DEV_IOControl(long handle, void* arg);
int DEV_AttachPalette(long handle, void* arg);
int DEV_LeaveNativeMode(long handle, void* arg);
int DEV_LiveDispScroll(long handle, void* arg);
int DEV_LiveDispZoom(long handle, void* arg);
int DEV_OpenDlgBox(long handle, void* arg);

#ifdef __cplusplus
}

int DEV_EnterNativeMode(long handle, void* arg);

/* Settings list: creators and typed access by setting identifier. */
int dev_init_props(void);
int dev_init_i_prop(char* name, int list, int path, PELX_PROPS_ID id, long minimum, long maximum,
                    long def);
int dev_init_x_prop(char* name, int list, int path, PELX_PROPS_ID id, long minimum, long maximum,
                    long def);
int dev_init_f_prop(char* name, int list, int path, PELX_PROPS_ID id, double minimum,
                    double maximum, double def);
int dev_init_s_prop(char* name, int list, int path, PELX_PROPS_ID id, char* def);
int dev_get_val(int list, int id, void* destination);
int dev_set_val(int list, int id, const void* source);

/* Grab buffers and snaps; failures are thrown as int codes. */
int dev_AllocUsrBuf(long* buf, unsigned char* memory, int width, int height);
int dev_freeDevBufs();
int get_bufs(TImageSize image, int pitch);
int snap_wto(long* buf, unsigned char* destination, TImageSize* image, int pitch, timeval limit);
int snap_w4i(long* buf, unsigned char* destination, TImageSize* image, int pitch, int wait);
int snap_nw4i(unsigned int index);
TCaptImage get_capt_img(unsigned int index);
int w4img(unsigned int index, timeval limit, long& buf);
void resetInitFlag();

/* PGM reader: pixel bytes read, 0 for a header cut short, or -1, -2, -3, -9.  -9 also for
 * a null file name and for anything but a regular file (nothing waited on or read); -1, with
 * nothing read, when pixels, width, height or bits is null. */
int dev_load_img(const char* file, unsigned char** pixels, int* width, int* height, int* bits);

/* Capability lists. */
char* CopyString(char* text);
void* CopyRange(DCTL_RANGETYPE range_type, void* range);
int FreeRange(DCTL_RANGETYPE range_type, void* range);
int FreeList(DSTR_PROPERTY_LIST* list, long count);
int FindInList(DSTR_PROPERTY_LIST* list, long count, long id);
int init_prop(DSTR_PROPERTY_LIST** list, long id, long* count, char* name, char* description,
              DCTL_RANGETYPE range_type, int min, int max, int step, int def);
int BuildListPrevious(DSTR_PROPERTY_LIST* previous, long previous_count, long handle, long* count,
                      DSTR_PROPERTY_LIST** list);
int BuildList(long handle, DSTR_PROPERTY_LIST* previous, long* count, DSTR_PROPERTY_LIST** list);

#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
#include <stddef.h>
static_assert(sizeof(KW_DEVICE_RECORD) == 736, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, inquiry_135) == 4, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, word_12) == 12, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, word_16) == 16, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, driver_name) == 20, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, inquiry_127) == 48, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, inquiry_134) == 104, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, open_window) == 228, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, inquiry_126) == 252, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, caps_count) == 720, "glob_dev layout");
static_assert(offsetof(KW_DEVICE_RECORD, caps_list) == 724, "glob_dev layout");
static_assert(sizeof(DSTR_PROPERTY_LIST) == 20, "capability entry layout");
static_assert(offsetof(DSTR_PROPERTY_LIST, range_type) == 12, "capability entry layout");
static_assert(offsetof(DSTR_PROPERTY_LIST, range) == 16, "capability entry layout");
static_assert(sizeof(DCTL_RANGE_I) == 16 && sizeof(DCTL_RANGE_W) == 16, "range layout");
static_assert(sizeof(DCTL_RANGE_B) == 32, "range layout");
static_assert(sizeof(DCTL_RANGE_L) == 20 && offsetof(DCTL_RANGE_L, values) == 12, "range layout");
static_assert(sizeof(DCTL_RANGE_D) == 32 && offsetof(DCTL_RANGE_D, count) == 16 &&
                  offsetof(DCTL_RANGE_D, values) == 20 && offsetof(DCTL_RANGE_D, value2) == 24,
              "range layout");
static_assert(sizeof(DCTL_RANGE_EI) == 16 && offsetof(DCTL_RANGE_EI, texts) == 8, "range layout");
static_assert(sizeof(DCTL_RANGE_ED) == 24 && offsetof(DCTL_RANGE_ED, value) == 16, "range layout");
static_assert(sizeof(DCTL_RANGE_V) == 4, "range layout");
static_assert(sizeof(TImageSize) == 24, "image size layout");
static_assert(sizeof(TCaptImage) == 20 && offsetof(TCaptImage, child) == 12,
              "capture image layout");
static_assert(sizeof(long) == 4, "long is 32 bits on the camera");
#endif

#endif /* __cplusplus */

#endif
