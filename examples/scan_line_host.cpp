// A minimal host of the camera's plug-ins: loads libkw_device, libbk1d_ean128 and libkw_dummy
// the way the framework does (the system's dynamic loader, entry points bound by name), asks
// each for its version and reads one GS1-128 scan line with the decoder.  Exits 0 when the
// line reads as the symbol it shows.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bk1d_interface.h"
#include "scan_line.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "scan_line_host: %s\n", message.c_str());
    std::exit(1);
}

// A loaded plug-in.  RTLD_NOW: every function the plug-in calls in the host resolves at once.
void* load(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) fail(dlerror());
    return library;
}

template <class Fn>
Fn* bind(void* library, const char* name) {
    void* entry = dlsym(library, name);
    if (entry == nullptr) fail(std::string("no entry point ") + name);
    return reinterpret_cast<Fn*>(entry);
}

} // namespace

int main() {
    void* device = load(DEVICE_PLUGIN);
    void* decoder = load(DECODER_PLUGIN);
    void* sample = load(SAMPLE_PLUGIN);

    auto create = bind<decoder_1d_interface*(int)>(decoder, "new_server_interface");
    auto destroy = bind<void(int, decoder_1d_interface*)>(decoder, "delete_server_interface");
    decoder_1d_interface* ean128 = create(0);

    char version[64] = {};
    if (!bind<int(char*, long)>(device, "DEV_GetVersion")(version, sizeof version))
        fail("DEV_GetVersion failed");
    std::printf("libkw_device     %s\n", version);
    std::printf("libbk1d_ean128   %s\n", ean128->getversion().c_str());
    if (!bind<int(char*, int)>(sample, "DUMMY_GetVersion")(version, sizeof version))
        fail("DUMMY_GetVersion failed");
    std::printf("libkw_dummy      %s\n", version);

    bk1d_result line;
    line.scan_line = 0;
    line.edges = example::line_edges(); // as a host measures them along an image row
    const bool read = ean128->decode(line, BK1D_CHECKSUM_VERIFY_STRIP, nullptr, 0, nullptr);
    const std::string text = read ? line.candidates["ean128"].text : "";
    destroy(0, ean128);
    std::printf("scan line        %s\n", read ? text.c_str() : "(not read)");

    dlclose(sample);
    dlclose(decoder);
    dlclose(device);
    return read && text == example::line_text ? 0 : 1;
}
