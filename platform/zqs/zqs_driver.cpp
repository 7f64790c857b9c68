// Simulated sensor driver: the driver calls of the device plug-in, over the simulator's state.
#include "zqs_state.h"
#include "zqsensor.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <new>
#include <string>

namespace {

// Driver result for a call that the sensor cannot serve (uninitialised, bad argument).
constexpr int zqs_refused = -1;

// Journals the call; true when an injected failure answers it (its result in *result).
bool call_fails(const char* name, std::initializer_list<std::string> arguments, int* result) {
    // Recording comes before the failure check, so a call that an injected failure answers still
    // shows up in the journal.
    zqs_journal_record(name, arguments);
    return zqs_failure_fires(name, result);
}

// A driver call whose effect the simulator does not model: journaled, failable, else accepted.
int plain_call(const char* name, std::initializer_list<std::string> arguments) {
    // An armed value goes back to the caller unchanged. Without one the call answers 0, and
    // nothing but the journal shows that it happened.
    int result = 0;
    if (call_fails(name, arguments, &result)) return result;
    return 0;
}

// Journal text of a number, the kind of most arguments.
std::string number(long long value) {
    return zqs_arg_number(value);
}

// Where a capture started now lands: the capture position, window and pitch in force.
zqs_capture capture_now() {
    // The values are copied out of the state, so a capture started with them keeps its geometry
    // when the window, pitch or position is changed before the frame is taken.
    const zqs_state& state = zqs_sim_state();
    zqs_capture at{};
    at.x = state.capture_position[0];
    at.y = state.capture_position[1];
    std::copy(state.window, state.window + 4, at.window);
    at.pitch = state.pitch;
    return at;
}

} // namespace

extern "C" {

// Checks the configured geometry, provides the image memory, then puts the state back to its
// defaults. The outputs and the record of the last requested window are not touched.
int init_zqsensor(void) {
    int result = 0;
    if (call_fails("init_zqsensor", {}, &result)) return result;
    zqs_state& state = zqs_sim_state();
    const zqs_sim_config& config = state.configured;
    int rows = zqs_capture_rows(config);
    if (config.width < 1 || config.height < 1 || rows < 1) return zqs_refused;
    // Room for two full frames at the widest pitch: a widest pitch of 1024 and 480 rows give 1024
    // * 480 * 2 = 983040 bytes. The 1 GiB cap keeps the later cast to long exact.
    long long size = zqs_widest_pitch(config) * rows * 2;
    if (size > LONG_MAX || size > (1LL << 30)) return zqs_refused;
    // A repeated call with an unchanged size keeps the block, its contents and the pointers
    // already handed out. Otherwise the old block goes first, and the size stays 0 until the new
    // one exists.
    if (!state.memory || state.memory_size != size) {
        state.memory.reset();
        state.memory_size = 0;
        // The trailing parentheses zero the memory. The nothrow form turns exhaustion into a
        // refusal instead of an exception leaving a C function.
        state.memory.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]());
        if (!state.memory) return zqs_refused;
        state.memory_size = static_cast<long>(size);
    }
    // A copy, so later edits of the configured values do not reach it before the next successful
    // call.
    state.active = config;
    state.initialised = true;
    zqs_whole_sensor_window(config, state.window);
    state.window_mode = ZQS_WIN_NORMAL;
    state.pitch = zqs_granted_pitch(config, config.width);
    state.capture_position[0] = state.capture_position[1] = 0;
    state.capture_pending = false;
    return 0;
}

// Pointers obtained from get_buffer_ptr dangle after this. Window, pitch and capture position keep
// their values until init_zqsensor sets them again.
int terminate_zqsensor(void) {
    int result = 0;
    if (call_fails("terminate_zqsensor", {}, &result)) return result;
    zqs_state& state = zqs_sim_state();
    state.memory.reset();
    state.memory_size = 0;
    state.initialised = false;
    state.capture_pending = false;
    return 0;
}

int get_handle(int reserved) {
    return plain_call("get_handle", {number(reserved)});
}

// An unknown id answers 0 rather than a refusal, so the caller cannot tell it from a property
// whose value is 0.
int get_info(int id, int reserved) {
    int result = 0;
    if (call_fails("get_info", {number(id), number(reserved)}, &result)) return result;
    const zqs_sim_config& config = zqs_config_in_force();
    switch (id) {
    case ZQS_INFO_REVISION: return config.revision;
    case ZQS_INFO_WIDTH: return config.width;
    case ZQS_INFO_HEIGHT: return config.height;
    case ZQS_INFO_COLOUR: return config.colour;
    default: return 0;
    }
}

int GetSensorType(void) {
    int result = 0;
    if (call_fails("GetSensorType", {}, &result)) return result;
    return zqs_config_in_force().sensor_type;
}

int set_window_size(int mode, const int* window) {
    zqs_state& state = zqs_sim_state();
    // Noted before the failure check and the validation, so a window that is then refused is still
    // on record. A null window leaves the earlier record in place.
    if (window) {
        std::copy(window, window + 4, state.last_window);
        state.last_window_mode = mode;
    }
    int result = 0;
    if (call_fails("set_window_size", {number(mode), zqs_arg_array(window, 4)}, &result))
        return result;
    if (!window || mode < ZQS_WIN_NORMAL || mode > ZQS_WIN_BINNING) return zqs_refused;
    const zqs_sim_config& config = zqs_config_in_force();
    // Widened to long long so that left + width and top + height cannot overflow. On a sensor 640
    // wide, left 540 with width 100 ends exactly at 640 and passes; left 541 is refused.
    long long left = window[0], top = window[1], width = window[2], height = window[3];
    if (left < 0 || top < 0 || width < 1 || height < 1 || left + width > config.width ||
        top + height > zqs_capture_rows(config))
        return zqs_refused;
    // Reached only after every check, so a refused request leaves the previous window and mode in
    // force.
    std::copy(window, window + 4, state.window);
    state.window_mode = mode;
    return 0;
}

int get_window_size(int reserved, int* window) {
    int result = 0;
    if (call_fails("get_window_size", {number(reserved), zqs_arg_pointer(window)}, &result))
        return result;
    if (!window) return zqs_refused;
    const zqs_state& state = zqs_sim_state();
    std::copy(state.window, state.window + 4, window);
    return 0;
}

int set_usr_buffer_pitch(int pitch) {
    int result = 0;
    if (call_fails("set_usr_buffer_pitch", {number(pitch)}, &result)) return result;
    const zqs_sim_config& config = zqs_config_in_force();
    // The upper limit applies to the pitch after rounding, not to the number passed in.
    if (pitch < 1 || zqs_rounded_pitch(config, pitch) > zqs_widest_pitch(config))
        return zqs_refused;
    // What is stored is the granted pitch, which may differ from the request; get_buffer_pitch
    // tells the caller what to step by.
    zqs_sim_state().pitch = zqs_granted_pitch(config, pitch);
    return 0;
}

int get_buffer_pitch(void) {
    int result = 0;
    if (call_fails("get_buffer_pitch", {}, &result)) return result;
    return zqs_sim_state().pitch;
}

unsigned char* get_buffer_ptr(void) {
    int result = 0;
    // A pointer cannot carry the injected code, so the failure shows as null, just as when no
    // memory is allocated.
    if (call_fails("get_buffer_ptr", {}, &result)) return nullptr;
    return zqs_sim_state().memory.get();
}

int set_capture_pos(const int* pos) {
    int result = 0;
    if (call_fails("set_capture_pos", {zqs_arg_array(pos, 2)}, &result)) return result;
    if (!pos) return zqs_refused;
    // The position is taken without a range check and applies to captures started from now on.
    zqs_state& state = zqs_sim_state();
    state.capture_position[0] = pos[0];
    state.capture_position[1] = pos[1];
    return 0;
}

int set_display_pos(const int* pos) {
    int result = 0;
    if (call_fails("set_display_pos", {zqs_arg_array(pos, 2)}, &result)) return result;
    // Only the null check has an effect; the position is not stored.
    return pos ? 0 : zqs_refused;
}

int set_binning(int columns, int lines, int options, int apply) {
    return plain_call("set_binning",
                      {number(columns), number(lines), number(options), number(apply)});
}

int set_expose_gain(int expose_us, int gain, int ratio) {
    return plain_call("set_expose_gain", {number(expose_us), number(gain), number(ratio)});
}

int set_expose_mode(int overlapped, int reserved) {
    return plain_call("set_expose_mode", {number(overlapped), number(reserved)});
}

int set_trigger(int mode, int apply) {
    return plain_call("set_trigger", {number(mode), number(apply)});
}

int set_offset(int offset) {
    return plain_call("set_offset", {number(offset)});
}

int set_input_threshold(int level) {
    return plain_call("set_input_threshold", {number(level)});
}

int set_sensor_clock(int high_speed) {
    return plain_call("set_sensor_clock", {number(high_speed)});
}

int set_data_clip(int on) {
    return plain_call("set_data_clip", {number(on)});
}

int set_flash(int on) {
    return plain_call("set_flash", {number(on)});
}

int set_leds(int mask) {
    return plain_call("set_leds", {number(mask)});
}

int write_io(int byte) {
    int result = 0;
    if (call_fails("write_io", {number(byte)}, &result)) return result;
    zqs_sim_state().outputs = byte;
    return 0;
}

int read_switch(unsigned char* state) {
    int result = 0;
    // When a failure is injected, the caller's byte stays unwritten.
    if (call_fails("read_switch", {zqs_arg_pointer(state)}, &result)) return result;
    if (!state) return zqs_refused;
    *state = zqs_sim_state().switch_state;
    return 0;
}

int set_framedelay(int delay, int apply) {
    return plain_call("set_framedelay", {number(delay), number(apply)});
}

int set_linedelay(int delay, int apply) {
    return plain_call("set_linedelay", {number(delay), number(apply)});
}

int set_skip_pixels(int on, int apply) {
    return plain_call("set_skip_pixels", {number(on), number(apply)});
}

int set_linetrigger(int mode, int divider, int apply) {
    return plain_call("set_linetrigger", {number(mode), number(divider), number(apply)});
}

int set_linetrigger_fast_input(int on) {
    return plain_call("set_linetrigger_fast_input", {number(on)});
}

int set_line_scan_shading(int mode, unsigned char* white, unsigned char* black, long black_buf,
                          int pitch, int width, int height) {
    return plain_call("set_line_scan_shading",
                      {number(mode), zqs_arg_pointer(white), zqs_arg_pointer(black),
                       number(black_buf), number(pitch), number(width), number(height)});
}

// Nothing sleeps here: the simulated delay is only compared with the wait. A wait of -1 starts a
// capture for wait_for_image to finish, a positive one is a limit in milliseconds, and 0 or -2
// takes the frame whatever the delay.
int snap_async(int wait, int reserved) {
    int result = 0;
    if (call_fails("snap_async", {number(wait), number(reserved)}, &result)) return result;
    zqs_state& state = zqs_sim_state();
    if (!state.initialised || wait < -2) return zqs_refused;
    if (wait == -1) {
        // One capture can be pending at a time; starting another replaces it.
        state.pending_capture = capture_now();
        state.capture_pending = true;
        return 0;
    }
    // With a delay of 50, a wait of 40 times out and a wait of 50 gets its frame.
    if (wait > 0 && state.snap_delay_ms > wait) return ZQS_TIMEOUT;
    zqs_take_frame(capture_now());
    return 0;
}

int wait_for_image(struct timeval* limit, int reserved) {
    int result = 0;
    if (call_fails("wait_for_image", {zqs_arg_time(limit), number(reserved)}, &result))
        return result;
    zqs_state& state = zqs_sim_state();
    if (!state.initialised || !state.capture_pending) return zqs_refused;
    if (limit) {
        // Both sides are compared in microseconds: 1 s plus 500000 us is 1500000, enough for a
        // delay of 1500 ms but not for 1501. A null limit skips the comparison, so the frame is
        // taken whatever the delay.
        long long limit_us = static_cast<long long>(limit->tv_sec) * 1000000LL +
                             static_cast<long long>(limit->tv_usec);
        // The capture stays pending after a time-out, so the caller can wait again or abort it.
        if (limit_us < static_cast<long long>(state.snap_delay_ms) * 1000LL) return ZQS_TIMEOUT;
    }
    // Each started capture yields one frame, with the geometry saved at its start; a second wait
    // without a new start is refused.
    state.capture_pending = false;
    zqs_take_frame(state.pending_capture);
    return 0;
}

// Succeeds even with nothing pending. The index is only journaled, and the dropped capture
// produces no frame.
int abort_async_snap(int index) {
    int result = 0;
    if (call_fails("abort_async_snap", {number(index)}, &result)) return result;
    zqs_sim_state().capture_pending = false;
    return 0;
}

int rle_init(void) {
    return plain_call("rle_init", {});
}

// Answers 0 unless a test arms another value, which then comes back as the result.
int video_out_available(void) {
    return plain_call("video_out_available", {});
}

int enable_video_out(int mode) {
    return plain_call("enable_video_out", {number(mode)});
}

} // extern "C"
