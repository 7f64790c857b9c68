// A host linked with the three plug-ins and the stand-ins for the host's libraries (the
// package's targets kwplugins::kw_device, kwplugins::bk1d_ean128, kwplugins::kw_dummy and
// kwplugins::simulator), the way a test on a PC uses them: it calls the entry points directly,
// catches the device's thrown codes, shows the simulated sensor a scene, grabs it and reads a
// scan line with the decoder.  Exits 0 when every step gave what it should.
#include <cstdio>
#include <string>

#include "bk1d_interface.h"
#include "kw_device.h"
#include "kw_device_caps.h"
#include "kw_device_errors.h"
#include "kw_dummy.h"
#include "kw_ipl.h"
#include "scan_line.h"
#include "zqs_sim.h"

namespace {

int failures = 0;

void expect(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "linked_host: %s\n", what.c_str());
        ++failures;
    }
}

// The value of pixel 0, 0 of a grabbed buffer.
int first_pixel(long buffer) {
    int pitch = 0;
    unsigned char* pixels = nullptr;
    if (!IPL_GetPtr(buffer, 0, 0, 0, 0, &pitch, &pixels)) return -1;
    const int value = pixels[0];
    IPL_ReleasePtr(buffer, 0, 0, 0, 0);
    return value;
}

} // namespace

int main(int argc, char** argv) {
    const char* settings = argc > 1 ? argv[1] : "linked_host.ddc";
    char version[16] = {};
    expect(DEV_GetVersion(version, sizeof version) == 1, "DEV_GetVersion failed");
    std::printf("libkw_device     %s\n", version);
    expect(DUMMY_GetVersion(version, sizeof version) == 1, "DUMMY_GetVersion failed");
    std::printf("libkw_dummy      %s\n", version);

    // What the simulated sensor sees: one grey level everywhere.
    const unsigned char grey = 77;
    zqs_sim_set_scene(&grey, 1, 1);
    long handle = -1;
    try {
        DEV_Open(&handle, settings); // throws its code
    } catch (int code) {
        std::fprintf(stderr, "linked_host: DEV_Open: %s (%d)\n", IPL_GetErrorString(code), code);
        return 1;
    }
    int thrown = 0;
    try {
        int value = 1;
        DEV_ControlCaps(static_cast<int>(handle), 999, &value);
    } catch (int code) {
        thrown = code;
    }
    expect(thrown == DEV_ERR_UNSUPPORTED, "capability 999 was not refused with -602");
    std::printf("capability 999   thrown %d\n", thrown);
    long buffer = -1;
    expect(DEV_Grab(handle, &buffer) == 1, "DEV_Grab failed");
    const int pixel = first_pixel(buffer);
    expect(pixel == grey, "the grabbed frame does not show the scene");
    std::printf("grab             pixel %d\n", pixel);
    DEV_Close(handle);

    decoder_1d_interface* ean128 = new_server_interface(0);
    std::printf("libbk1d_ean128   %s\n", ean128->getversion().c_str());
    bk1d_result line;
    line.scan_line = 0;
    line.edges = example::line_edges();
    const bool read = ean128->decode(line, BK1D_CHECKSUM_VERIFY_STRIP, nullptr, 0, nullptr);
    const std::string text = read ? line.candidates["ean128"].text : "";
    delete_server_interface(0, ean128);
    expect(text == example::line_text, "the scan line did not read as its symbol");
    std::printf("scan line        %s\n", read ? text.c_str() : "(not read)");
    std::printf("%s\n", failures == 0 ? "linked host done" : "linked host failed");
    return failures == 0 ? 0 : 1;
}
