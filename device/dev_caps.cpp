// Capability control: the host writes and reads capabilities by identifier, switches the
// acquisition mode and white balance, and asks for fixed device facts and the info text.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dev_state.h"
#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

// What DEV_ControlCaps does after storing, and what DEV_InquireCaps answers.
enum class cap_effect {
    accepted,    // write: 1 and nothing else; read: not supported
    setting,     // store, copy into the device state; read the stored value
    window,      // as setting, and the next grab applies the image window again
    trigger,     // as setting, then the trigger mode goes to the sensor
    expose,      // as setting, then exposure and gain go to the sensor
    flash,       // as setting, then the flash goes to the sensor
    pitch,       // as setting, then the pitch goes to the sensor and the grab buffers are renewed
    answer_one,  // write: not supported; read: 1
    switch_read, // write: enables reading the switch; read: the switch byte
};

enum class cap_arg { none, int32, real };

constexpr int no_setting = -1;

struct cap_row {
    int id;
    int setting;
    cap_arg arg;
    cap_effect effect;
};

constexpr cap_row cap_rows[] = {
    {95, no_setting, cap_arg::none, cap_effect::accepted},
    {96, no_setting, cap_arg::none, cap_effect::accepted},
    {97, no_setting, cap_arg::none, cap_effect::accepted},
    {98, PELX_TRIGMOD, cap_arg::int32, cap_effect::trigger},
    {100, PELX_IWIDTH, cap_arg::int32, cap_effect::window},
    {101, PELX_IHEIGHT, cap_arg::int32, cap_effect::window}, // 5
    {102, PELX_ILEFT, cap_arg::int32, cap_effect::window},
    {103, PELX_ITOP, cap_arg::int32, cap_effect::window},
    {104, PELX_BPP, cap_arg::int32, cap_effect::window},
    {105, PELX_BYPP, cap_arg::int32, cap_effect::setting},
    {106, no_setting, cap_arg::none, cap_effect::accepted}, // 10
    {107, no_setting, cap_arg::none, cap_effect::accepted},
    {108, no_setting, cap_arg::none, cap_effect::accepted},
    {140, no_setting, cap_arg::none, cap_effect::accepted},
    {141, no_setting, cap_arg::int32, cap_effect::answer_one},
    {142, no_setting, cap_arg::none, cap_effect::accepted}, // 15
    {143, no_setting, cap_arg::none, cap_effect::accepted},
    {144, PELX_EXPOSE, cap_arg::int32, cap_effect::expose},
    {145, PELX_GAIN, cap_arg::int32, cap_effect::expose},
    {146, PELX_QVGA, cap_arg::int32, cap_effect::window},
    {147, no_setting, cap_arg::int32, cap_effect::switch_read}, // 20
    {148, PELX_FLASH, cap_arg::int32, cap_effect::flash},
    {149, PELX_IPITCH, cap_arg::int32, cap_effect::pitch},
    {200, PELX_RED_GAIN, cap_arg::real, cap_effect::setting},
    {201, PELX_RED_OFFSET, cap_arg::real, cap_effect::setting},
    {202, PELX_GREEN_GAIN, cap_arg::real, cap_effect::setting}, // 25
    {203, PELX_GREEN_OFFSET, cap_arg::real, cap_effect::setting},
    {204, PELX_BULE_GAIN, cap_arg::real, cap_effect::setting},
    {205, PELX_BULE_OFFSET, cap_arg::real, cap_effect::setting},
    {206, PELX_DIG_GAIN, cap_arg::real, cap_effect::setting},
    {207, PELX_PARITY, cap_arg::int32, cap_effect::setting}, // 30
    // DISP_GGAIN lives in the settings list only: it has no device-state variable to copy to.
    {208, PELX_DISP_GGAIN, cap_arg::real, cap_effect::setting},
};

const cap_row* find_cap(int id) {
    for (const cap_row& row : cap_rows)
        if (row.id == id) return &row;
    return nullptr;
}

// The host's variable, held as the type the capability has: exactly that many bytes of the
// host's memory are read or written, whatever the settings list does with it.
union cap_value {
    int32_t integer;
    double real;
};

std::size_t arg_size(cap_arg arg) {
    return arg == cap_arg::real ? sizeof(double) : 4;
}

int32_t host_int(const void* value) {
    int32_t number;
    std::memcpy(&number, value, sizeof number);
    return number;
}

void give_host_int(void* value, int32_t number) {
    std::memcpy(value, &number, sizeof number);
}

// Store through the settings list (clamped to the setting's range), then take the stored value
// back into the device state, so the state never holds a value outside the range.
void store_setting(const cap_row& row, const void* value) {
    cap_value stored{};
    std::memcpy(&stored, value, arg_size(row.arg));
    if (dev_set_val(dev_props_list, row.setting, &stored) < 0) dev_fail(-617);
    if (void* state = dev_value_address(row.setting))
        dev_get_val(dev_props_list, row.setting, state);
}

// The identifiers of DEV_Control that are accepted without effect, as closed ranges.
struct id_span {
    int first, last;
};
constexpr id_span control_accepted[] = {{0, 1}, {3, 3}, {7, 14}, {31, 31}, {126, 127}, {134, 149}};

bool control_accepts(int id) {
    for (const id_span& span : control_accepted)
        if (id >= span.first && id <= span.last) return true;
    return false;
}

// The information field: the text padded with zero bytes to 31.
constexpr char info_field[31] = "KALDERO - Pelorix";

} // namespace

int DEV_ControlCaps(int handle, int id, const void* value) {
    kw_device__ = 1;
    dev_check_handle(handle);
    const cap_row* row = find_cap(id);
    if (row == nullptr || row->effect == cap_effect::answer_one) dev_fail(-602);
    if (row->effect == cap_effect::accepted) return 1;
    if (value == nullptr) dev_fail(-607);

    if (row->effect == cap_effect::switch_read) {
        int32_t on = host_int(value);
        if (on != 0 && on != 1) dev_fail(-607);
        switch_read_enabled = on;
        return 1;
    }

    store_setting(*row, value);
    switch (row->effect) {
    case cap_effect::window: window_dirty = true; return 1;
    case cap_effect::trigger:
        // The value stays stored even where the sensor cannot take it.
        if (GetSensorType() == ZQS_TYPE_BASIC) {
            IPL_SetErrorCode(-602);
            return 0;
        }
        {
            // A capture started under the old trigger mode is given up first.  In double-buffered
            // capture the next grab waits for that very capture, so it is started again (under the
            // new mode); otherwise every later grab would wait for a capture that never comes.
            // A start that fails here is left to the next grab, which then starts the capture
            // itself: this write reports the trigger mode only.
            // A refusing driver has recorded its own code, which the host gets unchanged.
            abort_async_snap(capt_index);
            const int triggered = set_trigger(dev_val.TRIGMOD, 1);
            const int driver_code = IPL_GetErrorCode2();
            if (capt_running) {
                try {
                    snap_nw4i(static_cast<unsigned>(capt_index));
                } catch (int) {}
            }
            if (triggered < 0) {
                IPL_SetErrorCode(driver_code);
                return 0;
            }
            return 1;
        }
    case cap_effect::expose: return dev_apply_expose_gain();
    case cap_effect::flash: return set_flash(dev_val.FLASH) < 0 ? 0 : 1; // driver's code stays
    case cap_effect::pitch:
        set_usr_buffer_pitch(dev_val.IPITCH);
        resetInitFlag();
        return 1;
    default: return 1;
    }
}

int DEV_InquireCaps(int handle, int id, void* value) {
    kw_device__ = 1;
    dev_check_handle(handle);
    const cap_row* row = find_cap(id);
    if (row == nullptr || row->effect == cap_effect::accepted) dev_fail(-602);

    if (row->effect == cap_effect::switch_read) {
        // Reading the switch must be asked for first; until then nothing is written.
        if (switch_read_enabled == 0) return 1;
        if (value == nullptr) dev_fail(-607);
        unsigned char state = 0;
        read_switch(&state);
        give_host_int(value, state);
        return 1;
    }
    if (value == nullptr) dev_fail(-607);
    if (row->effect == cap_effect::answer_one) {
        give_host_int(value, 1);
        return 1;
    }

    // Without a settings list (device closed) there is no value to hand out.
    if (dev_props_list < 0) dev_fail(-617);
    cap_value stored{};
    dev_get_val(dev_props_list, row->setting, &stored);
    std::memcpy(value, &stored, arg_size(row->arg));
    return 1;
}

int DEV_Control(int handle, int id, const void* value) {
    kw_device__ = 1;
    dev_check_handle(handle);
    if (control_accepts(id)) return 1;
    if (id != 150 && id != 151) dev_fail(-602);
    if (value == nullptr) dev_fail(-607);
    int32_t number = host_int(value);
    if (id == 150) {
        if (number == 1) grab_mode = -1; // double-buffered
        if (number == 0) grab_mode = -2; // snap and wait
    } else {
        white_balance_on = number;
    }
    return 1;
}

int DEV_Inquire(int handle, int id, void* value) {
    kw_device__ = 1;
    dev_check_handle(handle);
    int32_t answer;
    switch (id) {
    case 126: answer = glob_dev.inquiry_126; break;
    case 127: answer = glob_dev.inquiry_127; break;
    case 134: answer = glob_dev.inquiry_134; break;
    case 135: answer = glob_dev.inquiry_135; break;
    case 142: answer = handle; break;
    case 151: answer = white_balance_on; break;
    default: dev_fail(-602);
    }
    if (value == nullptr) dev_fail(-607);
    give_host_int(value, answer);
    return 1;
}

int DEV_GetInfoString(void* info) {
    errno = 0;
    kw_device__ = 1;
    if (info != nullptr) std::memcpy(info, info_field, sizeof info_field);
    return 1;
}
