// Fuzz target: the host's capability calls with any identifier and value on an open simulated
// device.  Each input opens the device afresh (fresh simulator, fresh settings file, settings
// at their built-in defaults, a grey or, by bit 6 of the first byte, a colour sensor),
// runs a sequence of calls and closes it again.
//
// Input: calls of 10 bytes each: the call (byte 0: bits 0-2 pick DEV_ControlCaps,
// DEV_InquireCaps, DEV_Control, DEV_Inquire, DEV_Grab, DEV_GetCapsList, DEV_InquireCapsList or
// DEV_GetInfoString; bit 7 passes a handle below 40000), the identifier (byte 1, or for 250 and
// above the next four bytes), and eight bytes of value (an int in the first four, or a double).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

#include "dev_state.h"
#include "device_reset.h"
#include "fuzz_input.h"
#include "ipl_sim.h"
#include "kw_device.h"
#include "kw_ipl.h"
#include "zqs_sim.h"

namespace {

std::string folder, settings_file;

// Codes that the capability calls throw.
bool known_code(int code) {
    return code == -605 || code == -602 || code == -617 || code == -607 || code == -100;
}

void run_call(reader& in, int handle, long& buffer, std::set<long>& handed_out) {
    const uint8_t op = in.byte();
    const uint8_t id_byte = in.byte();
    const int id = id_byte >= 250 ? in.word() : id_byte;
    unsigned char value[32] = {}; // DEV_GetInfoString writes 31 bytes
    for (int i = 0; i < 8; ++i) value[i] = in.byte();
    const int target = (op & 0x80) ? 39999 - (id_byte & 3) : handle;

    try {
        int result = 0;
        switch (op & 7) {
        case 0: result = DEV_ControlCaps(target, id, value); break;
        case 1: result = DEV_InquireCaps(target, id, value); break;
        case 2: result = DEV_Control(target, id, value); break;
        case 3: result = DEV_Inquire(target, id, value); break;
        case 4:
            result = DEV_Grab(target, &buffer);
            handed_out.insert(buffer);
            break;
        case 5: result = DEV_GetCapsList(target); break;
        case 6: {
            long entry_id = -1;
            char* name = nullptr;
            char* description = nullptr;
            DCTL_RANGETYPE range_type = DCTL_RANGE_NONE;
            void* range = nullptr;
            int32_t key;
            std::memcpy(&key, value, sizeof key);
            result = DEV_InquireCapsList(target, key, value[4] % 6, &entry_id, &name, &description,
                                         &range_type, &range);
            if (result == 1 && value[4] % 6 != 4) {
                if (name == nullptr || std::strlen(name) == 0 || description != nullptr ||
                    range_type != DCTL_RANGE_INT || range == nullptr)
                    std::abort();
                const DCTL_RANGE_I* r = static_cast<const DCTL_RANGE_I*>(range);
                if (r->min > r->max || r->def < r->min || r->def > r->max) std::abort();
            }
            break;
        }
        default: result = DEV_GetInfoString(value); break;
        }
        if (result != 0 && result != 1) std::abort();
        if ((op & 0x80) && (op & 7) >= 4 && (op & 7) <= 6 && result != 0) std::abort();
    } catch (int code) {
        // Only the four capability calls throw, each with its own code, recorded as well.
        if ((op & 7) > 3 || !known_code(code)) std::abort();
        if (IPL_GetErrorCode2() != code) std::abort();
        if ((op & 0x80) && code != -605) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/kw-fuzz-caps-XXXXXX",
                  access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    settings_file = folder + "/camera.ddc";
    std::atexit([] {
        unlink(settings_file.c_str());
        rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zqs_sim_reset();
    ipl_sim_reset();
    // Snaps that write no pixels keep each input fast; these calls need none.
    zqs_sim_config sensor;
    zqs_sim_default_config(&sensor);
    sensor.colour = data != nullptr && size > 0 && (data[0] & 0x40) != 0;
    zqs_sim_configure(&sensor);
    zqs_sim_set_frame_fill(0);
    reset_device_state();
    unlink(settings_file.c_str());

    long handle = -1;
    try {
        if (DEV_Open(&handle, settings_file.c_str()) != 1) std::abort();
    } catch (int) {
        std::abort();
    }

    reader in{data, size};
    long buffer = -1;
    std::set<long> handed_out; // buffer ids the host was given
    handed_out.insert(-1);
    for (int calls = 0; in.size > 0 && calls < 64; ++calls)
        run_call(in, static_cast<int>(handle), buffer, handed_out);

    if (DEV_Close(handle) != 1) std::abort();
    // Closed, the device holds no buffer: what is left is the host's.
    if (ipl_sim_buffer_count() > static_cast<int>(handed_out.size()) - 1) std::abort();
    ipl_sim_reset(); // the host's buffers
    return 0;
}
