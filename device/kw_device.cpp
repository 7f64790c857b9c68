// The device plug-in's frame: exported records, the error model of the entry points, the version
// query and the entry points this platform does not support.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dev_state.h"
#include "kw_guard.h"
#include "kw_ipl.h"
#include "kw_version.h"

KW_DEVICE_RECORD glob_dev;
int32_t kw_device__;

void dev_fail(int code) {
    IPL_SetErrorCode(code);
    throw code;
}

void dev_fail_current() {
    throw IPL_GetErrorCode2();
}

void dev_check_handle(long handle) {
    if (handle < HANDLE_BASE) dev_fail(DEV_ERR_HANDLE);
}

int dev_guard_run(const char* name, void (*work)(void*), void* context) {
    // The exit trace belongs to this call alone; the plug-in has no trace output to give it to.
    kw::guard_failure failure;
    const kw::guard_end end = kw::run_guarded(
        name, [&] { work(context); },
        [] {
            // The code was recorded where an int was thrown; any other failure records errno.
            const long code = errno != 0 ? errno : DEV_ERR_DRIVER;
            IPL_SetErrorCode(static_cast<int>(code));
            return code;
        },
        &failure);
    return end == kw::guard_end::success ? 1 : 0;
}

int DEV_GetVersion(char* text, long size) {
    return dev_guard("DEV_GetVersion", [&] {
        static const char version[] = KW_VERSION;
        // A null buffer holds nothing: refused like a short one instead of written through.
        if (text == nullptr || size < static_cast<long>(sizeof version)) dev_fail(DEV_ERR_SIZE);
        std::memcpy(text, version, sizeof version);
    });
}

namespace {

// Each unsupported entry point says so once per process.
int not_supported(const char* name, bool& warned) {
    if (!warned) {
        std::fprintf(stderr, "*** kw_device: %s - not implemented for this plattform!!\n", name);
        warned = true;
    }
    return 1;
}

} // namespace

#define DEV_UNSUPPORTED(name, flag)                                                                \
    int name(long, void*) {                                                                        \
        return not_supported(#name, dev.unsupported_warned[flag]);                                 \
    }

DEV_UNSUPPORTED(DEV_HookEvent, DEV_UNSUPPORTED_HOOK_EVENT)
DEV_UNSUPPORTED(DEV_RegWndMessage, DEV_UNSUPPORTED_REG_WND_MESSAGE)
DEV_UNSUPPORTED(DEV_IOControl, DEV_UNSUPPORTED_IO_CONTROL)
DEV_UNSUPPORTED(DEV_AttachPalette, DEV_UNSUPPORTED_ATTACH_PALETTE)
DEV_UNSUPPORTED(DEV_EnterNativeMode, DEV_UNSUPPORTED_ENTER_NATIVE_MODE)
DEV_UNSUPPORTED(DEV_LeaveNativeMode, DEV_UNSUPPORTED_LEAVE_NATIVE_MODE)
DEV_UNSUPPORTED(DEV_LiveDispScroll, DEV_UNSUPPORTED_LIVE_DISP_SCROLL)
DEV_UNSUPPORTED(DEV_LiveDispZoom, DEV_UNSUPPORTED_LIVE_DISP_ZOOM)
DEV_UNSUPPORTED(DEV_OpenDlgBox, DEV_UNSUPPORTED_OPEN_DLG_BOX)
