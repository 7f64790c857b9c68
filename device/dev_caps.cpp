// Capability control: the host writes and reads capabilities by identifier, switches the
// acquisition mode and white balance, and asks for fixed device facts and the info text.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dev_setting_rows.h"
#include "kw_device_caps.h"
#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

constexpr int no_setting = -1;

struct cap_row {
    int id;
    int setting;
    dev_cap_effect effect;
};

// A capability that reaches a setting takes its row from the setting rows; of the others, 141
// answers 1, 147 reads the switch and the rest are accepted without effect.
constexpr cap_row row_for(int id) {
    const int row = dev_setting_row_of_cap(id);
    if (row != dev_no_row) return {id, dev_setting_rows[row].id, dev_setting_rows[row].effect};
    if (id == DEV_CAP_HOST_141) return {id, no_setting, dev_cap_effect::answer_one};
    if (id == DEV_CAP_SWITCH) return {id, no_setting, dev_cap_effect::switch_read};
    return {id, no_setting, dev_cap_effect::accepted};
}

// The capabilities in the order of their identifiers (kw_device_caps.h), where the type of the
// host's variable of each stands as well.
#define KW_CAP_ROW(name, number, argument) row_for(name),
constexpr cap_row cap_rows[] = {KW_DEVICE_CAPS(KW_CAP_ROW)};
#undef KW_CAP_ROW

// Every capability that a setting row names is one that the device knows.
constexpr bool every_setting_cap_known() {
    for (const dev_setting_row& setting : dev_setting_rows) {
        if (setting.capability == dev_no_capability) continue;
        bool known = false;
        for (const cap_row& row : cap_rows) known = known || row.id == setting.capability;
        if (!known) return false;
    }
    return true;
}
static_assert(every_setting_cap_known(), "setting rows name known capabilities only");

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

std::size_t arg_size(const cap_row& row) {
    return kw_device_cap_argument(row.id) == DEV_CAP_ARGUMENT_DOUBLE ? sizeof(double) : 4;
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
    std::memcpy(&stored, value, arg_size(row));
    if (dev_set_val(dev_props_list, row.setting, &stored) < 0) dev_fail(DEV_ERR_LIST);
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
    if (row == nullptr || row->effect == dev_cap_effect::answer_one) dev_fail(DEV_ERR_UNSUPPORTED);
    if (row->effect == dev_cap_effect::accepted) return 1;
    if (value == nullptr) dev_fail(DEV_ERR_RANGE);

    if (row->effect == dev_cap_effect::switch_read) {
        int32_t on = host_int(value);
        if (on != 0 && on != 1) dev_fail(DEV_ERR_RANGE);
        dev.switch_read_enabled = on;
        return 1;
    }

    store_setting(*row, value);
    switch (row->effect) {
    case dev_cap_effect::window: dev.window.dirty = true; return 1;
    case dev_cap_effect::trigger:
        // The value stays stored even where the sensor cannot take it.
        if (GetSensorType() == ZQS_TYPE_BASIC) {
            IPL_SetErrorCode(DEV_ERR_UNSUPPORTED);
            return 0;
        }
        {
            // A capture started under the old trigger mode is given up first.  In double-buffered
            // capture the next grab waits for that very capture, so it is started again (under the
            // new mode); otherwise every later grab would wait for a capture that never comes.
            // A start that fails here is left to the next grab, which then starts the capture
            // itself: this write reports the trigger mode only.
            // A refusing driver has recorded its own code, which the host gets unchanged.
            abort_async_snap(dev.grab.capt_index);
            const int triggered = set_trigger(dev.values.TRIGMOD, 1);
            const int driver_code = IPL_GetErrorCode2();
            if (dev.grab.capt_running) {
                try {
                    snap_nw4i(static_cast<unsigned>(dev.grab.capt_index));
                } catch (int) {}
            }
            if (triggered < 0) {
                IPL_SetErrorCode(driver_code);
                return 0;
            }
            return 1;
        }
    case dev_cap_effect::expose: return dev_apply_expose_gain();
    case dev_cap_effect::flash:
        return set_flash(dev.values.FLASH) < 0 ? 0 : 1; // driver's code stays
    case dev_cap_effect::pitch:
        set_usr_buffer_pitch(dev.values.IPITCH);
        resetInitFlag();
        return 1;
    default: return 1;
    }
}

int DEV_InquireCaps(int handle, int id, void* value) {
    kw_device__ = 1;
    dev_check_handle(handle);
    const cap_row* row = find_cap(id);
    if (row == nullptr || row->effect == dev_cap_effect::accepted) dev_fail(DEV_ERR_UNSUPPORTED);

    if (row->effect == dev_cap_effect::switch_read) {
        // Reading the switch must be asked for first; until then nothing is written.
        if (dev.switch_read_enabled == 0) return 1;
        if (value == nullptr) dev_fail(DEV_ERR_RANGE);
        unsigned char state = 0;
        read_switch(&state);
        give_host_int(value, state);
        return 1;
    }
    if (value == nullptr) dev_fail(DEV_ERR_RANGE);
    if (row->effect == dev_cap_effect::answer_one) {
        give_host_int(value, 1);
        return 1;
    }

    // Without a settings list (device closed) there is no value to hand out.
    if (dev_props_list < 0) dev_fail(DEV_ERR_LIST);
    cap_value stored{};
    dev_get_val(dev_props_list, row->setting, &stored);
    std::memcpy(value, &stored, arg_size(*row));
    return 1;
}

int DEV_Control(int handle, int id, const void* value) {
    kw_device__ = 1;
    dev_check_handle(handle);
    if (control_accepts(id)) return 1;
    if (id != DEV_CTL_GRAB_MODE && id != DEV_CTL_WHITE_BALANCE) dev_fail(DEV_ERR_UNSUPPORTED);
    if (value == nullptr) dev_fail(DEV_ERR_RANGE);
    int32_t number = host_int(value);
    if (id == DEV_CTL_GRAB_MODE) {
        if (number == DEV_GRAB_MODE_DOUBLE) dev.grab.mode = DEV_GRAB_DOUBLE_BUFFERED;
        if (number == DEV_GRAB_MODE_SNAP) dev.grab.mode = DEV_GRAB_SNAP_AND_WAIT;
    } else {
        dev.grab.white_balance_on = number;
    }
    return 1;
}

int DEV_Inquire(int handle, int id, void* value) {
    kw_device__ = 1;
    dev_check_handle(handle);
    int32_t answer;
    switch (id) {
    case DEV_INQ_FACT_126: answer = glob_dev.inquiry_126; break;
    case DEV_INQ_FACT_127: answer = glob_dev.inquiry_127; break;
    case DEV_INQ_FACT_134: answer = glob_dev.inquiry_134; break;
    case DEV_INQ_FACT_135: answer = glob_dev.inquiry_135; break;
    case DEV_INQ_HANDLE: answer = handle; break;
    case DEV_INQ_WHITE_BALANCE: answer = dev.grab.white_balance_on; break;
    default: dev_fail(DEV_ERR_UNSUPPORTED);
    }
    if (value == nullptr) dev_fail(DEV_ERR_RANGE);
    give_host_int(value, answer);
    return 1;
}

int DEV_GetInfoString(void* info) {
    errno = 0;
    kw_device__ = 1;
    if (info != nullptr) std::memcpy(info, info_field, sizeof info_field);
    return 1;
}
