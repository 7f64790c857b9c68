/* The device's records as a C host sees them: on the camera (32-bit pointers) the same sizes
 * and offsets as in C++.  Each check is an array whose size is negative when it fails. */
#include <stddef.h>

#include "kw_device.h"

#define KW_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

KW_CHECK(range_kind_is_32_bits, sizeof(DCTL_RANGETYPE) == 4);
KW_CHECK(range_kinds_are_numbers, DCTL_RANGE_INT == 1 && DCTL_RANGE_VALUE == 9);

#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
KW_CHECK(record_size, sizeof(KW_DEVICE_RECORD) == 736);
KW_CHECK(record_driver_name, offsetof(KW_DEVICE_RECORD, driver_name) == 20);
KW_CHECK(record_open_window, offsetof(KW_DEVICE_RECORD, open_window) == 228);
KW_CHECK(record_inquiry_126, offsetof(KW_DEVICE_RECORD, inquiry_126) == 252);
KW_CHECK(record_caps_count, offsetof(KW_DEVICE_RECORD, caps_count) == 720);
KW_CHECK(record_caps_list, offsetof(KW_DEVICE_RECORD, caps_list) == 724);
KW_CHECK(entry_size, sizeof(DSTR_PROPERTY_LIST) == 20);
KW_CHECK(entry_range_type, offsetof(DSTR_PROPERTY_LIST, range_type) == 12);
KW_CHECK(entry_range, offsetof(DSTR_PROPERTY_LIST, range) == 16);
KW_CHECK(range_sizes, sizeof(DCTL_RANGE_I) == 16 && sizeof(DCTL_RANGE_B) == 32 &&
                          sizeof(DCTL_RANGE_L) == 20 && sizeof(DCTL_RANGE_D) == 32 &&
                          sizeof(DCTL_RANGE_EI) == 16 && sizeof(DCTL_RANGE_ED) == 24 &&
                          sizeof(DCTL_RANGE_V) == 4);
KW_CHECK(range_d_values, offsetof(DCTL_RANGE_D, values) == 20);
KW_CHECK(range_ed_value, offsetof(DCTL_RANGE_ED, value) == 16);
KW_CHECK(image_size, sizeof(TImageSize) == 24);
KW_CHECK(capture_image, sizeof(TCaptImage) == 20 && offsetof(TCaptImage, child) == 12);
#endif
