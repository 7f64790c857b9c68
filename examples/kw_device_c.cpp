// C-callable forms of the device's throwing entry points: the thrown int becomes a result.
#include "kw_device_c.h"

#include "kw_device.h"

namespace {

// Runs `call`; a thrown int is stored in *thrown and gives 0.
template <class Call>
int catching(int* thrown, Call call) {
    *thrown = 0;
    try {
        return call();
    } catch (int code) {
        *thrown = code;
        return 0;
    }
}

} // namespace

extern "C" {

int DEVC_Open(int* thrown, long* handle, const char* settings_file) {
    return catching(thrown, [&] { return DEV_Open(handle, settings_file); });
}

int DEVC_GrabShadingCorrection(int* thrown, long handle, long white_buf, long black_buf, long* buf,
                               int mode) {
    return catching(
        thrown, [&] { return DEV_GrabShadingCorrection(handle, white_buf, black_buf, buf, mode); });
}

int DEVC_ControlCaps(int* thrown, int handle, int id, const void* value) {
    return catching(thrown, [&] { return DEV_ControlCaps(handle, id, value); });
}

int DEVC_InquireCaps(int* thrown, int handle, int id, void* value) {
    return catching(thrown, [&] { return DEV_InquireCaps(handle, id, value); });
}

int DEVC_Control(int* thrown, int handle, int id, const void* value) {
    return catching(thrown, [&] { return DEV_Control(handle, id, value); });
}

int DEVC_Inquire(int* thrown, int handle, int id, void* value) {
    return catching(thrown, [&] { return DEV_Inquire(handle, id, value); });
}

} // extern "C"
