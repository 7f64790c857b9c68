// The device plug-in's frame: exported records, built-in defaults, the error model of the
// entry points, the version query and the entry points this platform does not support.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dev_state.h"
#include "kw_ipl.h"
#include "kw_version.h"

KW_DEVICE_RECORD glob_dev;
int32_t kw_device__;

dev_values dev_val = {
    /* EXPOSE */ 20000,
    /* GAIN */ 0,
    /* RATIO */ 0,
    /* OFFSET */ 0,
    /* AUTO_OFFSET */ 0,
    /* DAC */ 10000,
    /* TRIGMOD */ 1,
    /* VIDEOMOD */ 0,
    /* QVGA */ 0,
    /* FLASH */ 0,
    /* DATACLIP */ 1,
    /* LEDS */ 0,
    /* DIGIO */ 0,
    /* HSPEED_READ_OUT */ 1,
    /* OVERL_EXPOSE */ 0,
    /* FRAME_DELAY */ 0,
    /* LINE_DELAY */ 0,
    /* SHADCORR */ 1,
    /* SC_WIMG */ "sc_wimg.pgm",
    /* SC_BIMG */ "sc_bimg.pgm",
    /* LTRIGMODE */ 0,
    /* LTRIGDIVIDER */ 1,
    /* SKIP_PIXELS */ 0,
    /* LTRIG_FAST_INPUT */ 0,
    /* BINNING_MODE */ 0,
    /* BINNING_OPT */ 0,
    /* COL_BINNING */ 1,
    /* LINE_BINNING */ 1,
    /* IPITCH */ 4096,
    /* BYPP */ 1,
    /* DISPX */ 0,
    /* DISPY */ 0,
    /* CAPTX */ 0,
    /* CAPTY */ 0,
    /* TO_SNAP */ 0,
    /* TOV_SEC */ 3,
    /* TOV_USEC */ 0,
    /* PARITY */ 3,
    /* RED_GAIN */ 1.0,
    /* RED_OFFSET */ 0.0,
    /* GREEN_GAIN */ 1.0,
    /* GREEN_OFFSET */ 0.0,
    /* BULE_GAIN */ 1.0,
    /* BULE_OFFSET */ 0.0,
    /* DIG_GAIN */ 1.0,
    /* RLE_ENABLE */ 0,
};
TImageSize dev_image = {0, 0, 640, 480, 8, 0};

void dev_fail(int code) {
    IPL_SetErrorCode(code);
    throw code;
}

void dev_fail_current() {
    throw IPL_GetErrorCode2();
}

void dev_check_handle(long handle) {
    if (handle < HANDLE_BASE) dev_fail(-605);
}

int dev_guard_run(const char* name, void (*work)(void*), void* context) {
    errno = 0;
    // The exit trace belongs to this call alone; the plug-in has no trace output to give it to.
    char trace[256];
    try {
        work(context);
        return 1;
    } catch (int code) {
        std::snprintf(trace, sizeof trace, "Leaving %s - Error: %s (%d)", name,
                      IPL_GetErrorString(code), code);
    } catch (...) {
        long code = errno != 0 ? errno : -100;
        IPL_SetErrorCode(static_cast<int>(code));
        std::snprintf(trace, sizeof trace, "Leaving %s - Win32 Error: %ld", name, code);
    }
    return 0;
}

int DEV_GetVersion(char* text, long size) {
    return dev_guard("DEV_GetVersion", [&] {
        static const char version[] = KW_VERSION;
        // A null buffer holds nothing: refused like a short one instead of written through.
        if (text == nullptr || size < static_cast<long>(sizeof version)) dev_fail(-104);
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

#define DEV_UNSUPPORTED(name)                                                                      \
    int name(long, void*) {                                                                        \
        static bool warned;                                                                        \
        return not_supported(#name, warned);                                                       \
    }

DEV_UNSUPPORTED(DEV_HookEvent)
DEV_UNSUPPORTED(DEV_RegWndMessage)
DEV_UNSUPPORTED(DEV_IOControl)
DEV_UNSUPPORTED(DEV_AttachPalette)
DEV_UNSUPPORTED(DEV_EnterNativeMode)
DEV_UNSUPPORTED(DEV_LeaveNativeMode)
DEV_UNSUPPORTED(DEV_LiveDispScroll)
DEV_UNSUPPORTED(DEV_LiveDispZoom)
DEV_UNSUPPORTED(DEV_OpenDlgBox)
