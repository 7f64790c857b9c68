/* A host written in C, linked with libkw_device and the host's libraries: opens the device
 * with the settings file named by its argument, asks for a capability the device does not
 * have (refused with -602, which the C++ shim kw_device_c.cpp turns into a result), sets and
 * reads the exposure time, grabs a frame and closes the device.  Exits 0 when every step gave
 * what it should. */
#include <stdio.h>
#include <string.h>

#include "kw_device.h"
#include "kw_device_c.h"
#include "kw_device_caps.h"
#include "kw_device_errors.h"
#include "kw_ipl.h"

static int failures = 0;

static void expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "c_host: %s\n", what);
        ++failures;
    }
}

int main(int argc, char** argv) {
    const char* settings = argc > 1 ? argv[1] : "c_host.ddc";
    char version[16] = "";
    long handle = -1;
    int thrown = 0;
    int value = 0;
    long buffer = -1;
    int width = 0;
    int height = 0;

    /* A guarded entry point: never throws, 0 and a recorded code on failure. */
    expect(DEV_GetVersion(version, sizeof version) == 1, "DEV_GetVersion failed");
    printf("libkw_device     %s\n", version);

    if (!DEVC_Open(&thrown, &handle, settings)) {
        fprintf(stderr, "c_host: DEV_Open: %s (%d)\n", IPL_GetErrorString(IPL_GetErrorCode2()),
                IPL_GetErrorCode2());
        return 1;
    }
    printf("open             handle %ld\n", handle);

    value = 1;
    expect(DEVC_ControlCaps(&thrown, (int)handle, 999, &value) == 0 &&
               thrown == DEV_ERR_UNSUPPORTED,
           "capability 999 was not refused with -602");
    printf("capability 999   thrown %d: %s\n", thrown, IPL_GetErrorString(thrown));

    value = 2000000; /* above the range: the device stores its maximum */
    expect(DEVC_ControlCaps(&thrown, (int)handle, DEV_CAP_EXPOSE, &value) == 1 && thrown == 0,
           "setting the exposure time failed");
    value = 0;
    expect(DEVC_InquireCaps(&thrown, (int)handle, DEV_CAP_EXPOSE, &value) == 1 && thrown == 0,
           "reading the exposure time failed");
    printf("capability %d   asked 2000000, stored %d\n", DEV_CAP_EXPOSE, value);

    expect(DEV_Grab(handle, &buffer) == 1, "DEV_Grab failed");
    IPL_BufInquire(buffer, IPL_BUF_WIDTH, &width);
    IPL_BufInquire(buffer, IPL_BUF_HEIGHT, &height);
    printf("grab             %d x %d\n", width, height);

    DEV_Close(handle); /* a plain entry point: never fails */
    printf("%s\n", failures == 0 ? "c host done" : "c host failed");
    return failures == 0 ? 0 : 1;
}
