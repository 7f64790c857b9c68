// Simulated sensor driver: every driver call, its journal, failure injection and simulated time.
#include "zqs_sim.h"
#include "zqsensor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Driver result for a call that the sensor cannot serve (uninitialised, bad argument).
constexpr int zqs_refused = -1;

// One armed failure, kept under the driver call's name. enter uses up skip first, then answers
// with result and counts times down. Arming the third call stores times 1 and skip 2: two calls
// work, the third fails.
struct zqs_failure {
    int result;
    int times;    // -1: always
    int skip = 0; // calls that still do their work before the failures begin
};

// A capture started with snap_async(-1): where it goes is fixed when it starts.
struct zqs_capture {
    int x, y;
    int window[4];
    int pitch;
};

// Everything the simulated driver remembers between calls, held once by S(). A reset replaces it
// whole, so a new member needs its initial value here or in fresh_state.
struct zqs_state {
    // configured is what the next init will use; active is the copy that init took, so configuring
    // a running driver does not change its answers.
    zqs_sim_config configured{};
    zqs_sim_config active{};
    bool initialised = false;
    std::unique_ptr<unsigned char[]> memory;
    long memory_size = 0;

    int window[4] = {0, 0, 0, 0};
    int window_mode = 0;
    int last_window[4] = {0, 0, 0, 0};
    int last_window_mode = -1;
    int pitch = 0;
    int capture_pos[2] = {0, 0};

    // True from the start of a capture until its wait, abort, terminate or a new init; capture has
    // meaning only then. There is one slot, so a second start replaces the first.
    bool pending = false;
    zqs_capture capture{};
    int delay_ms = 0;

    bool frame_fill = true;
    unsigned frames = 0;
    // Stored row by row without padding. Both sizes are at least 1 whenever scene is not empty,
    // which take_image needs for its remainders.
    std::vector<unsigned char> scene;
    int scene_width = 0;
    int scene_height = 0;

    int outputs = 0;
    unsigned char switch_state = 0;

    std::deque<std::string> journal; // the most recent ZQS_SIM_JOURNAL_LIMIT calls
    std::map<std::string, std::string> last_call;
    std::map<std::string, zqs_failure> failures;
};

void default_config(zqs_sim_config* config);
zqs_state fresh_state();

// The state is built on first use. fresh_state must therefore not call S() or cfg(), which would
// re-enter this initialisation.
zqs_state& S() {
    static zqs_state state = fresh_state();
    return state;
}

// The configuration that answers queries: the one in force after init, else the configured one.
const zqs_sim_config& cfg() {
    return S().initialised ? S().active : S().configured;
}

bool line_scan(const zqs_sim_config& c) {
    return c.height == 1;
}

// Rows one capture image may span: the sensor height, or max_lines on a line-scan sensor.
int sensor_rows(const zqs_sim_config& c) {
    return line_scan(c) ? c.max_lines : c.height;
}

int align_of(const zqs_sim_config& c) {
    return c.pitch_align > 1 ? c.pitch_align : 1;
}

// The division truncates, so align - 1 is added first: 1000 with align 64 gives 1063 / 64 = 16,
// then 1024. align must be at least 1, which align_of ensures.
long long round_up(long long value, int align) {
    return (value + align - 1) / align * align;
}

// Widest line pitch the image memory holds.
long long max_pitch(const zqs_sim_config& c) {
    // At least 4096 even for a narrow sensor, which leaves room to request lines wider than the
    // picture.
    long long widest = std::max<long long>(4096, round_up(c.width, align_of(c)));
    return std::max<long long>(widest, c.fixed_pitch);
}

int default_pitch(const zqs_sim_config& c) {
    return c.fixed_pitch > 0 ? c.fixed_pitch : static_cast<int>(round_up(c.width, align_of(c)));
}

void default_window(const zqs_sim_config& c, int* window) {
    window[0] = 0;
    window[1] = 0;
    window[2] = c.width;
    window[3] = c.height; // a line-scan sensor starts with one line
}

std::string num(long long value) {
    return std::to_string(value);
}

std::string ptr(const void* p) {
    return p ? "ptr" : "null";
}

std::string arr(const int* values, int count) {
    if (!values) return "null";
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ",";
        text += num(values[i]);
    }
    return text + "]";
}

std::string tv(const struct timeval* t) {
    if (!t) return "null";
    return "{" + num(static_cast<long long>(t->tv_sec)) + "," +
           num(static_cast<long long>(t->tv_usec)) + "}";
}

// Journals the call; true when an injected failure answers it (its result in *result).
bool enter(const char* name, std::initializer_list<std::string> args, int* result) {
    std::string text = name;
    text += "(";
    bool first = true;
    for (const std::string& arg : args) {
        if (!first) text += ",";
        text += arg;
        first = false;
    }
    text += ")";
    zqs_state& s = S();
    s.journal.push_back(text);
    // A long run (benchmark, leak cycles) must not keep every call it ever made.
    if (s.journal.size() > static_cast<size_t>(ZQS_SIM_JOURNAL_LIMIT)) s.journal.pop_front();
    s.last_call[name] = text;
    auto found = s.failures.find(name);
    if (found == s.failures.end()) return false;
    if (found->second.skip > 0) {
        --found->second.skip;
        return false;
    }
    *result = found->second.result;
    // Testing times > 0 keeps -1 from being counted down, so such a failure stays until it is
    // lifted, replaced or reset. The result is copied out first because the erase destroys the
    // entry.
    if (found->second.times > 0 && --found->second.times == 0) s.failures.erase(found);
    return true;
}

// The pixel that frame `frame` shows at column x, row y of its window.
unsigned char pattern_pixel(int x, int y, unsigned frame, bool colour) {
    // The mask wraps the sum at 256: x 200, y 100, frame 0 gives 300 & 255 = 44. On a colour
    // sensor that position is red (both even) and shows 22.
    unsigned value = (static_cast<unsigned>(x) + static_cast<unsigned>(y) + frame) & 255u;
    if (!colour) return static_cast<unsigned char>(value);
    // Bayer mosaic, red at even rows and columns: red weak, blue medium, green full, so that a
    // grey-world balance has something to correct.
    bool even_row = (y & 1) == 0;
    bool even_col = (x & 1) == 0;
    if (even_row && even_col) return static_cast<unsigned char>(value / 2);
    if (!even_row && !even_col) return static_cast<unsigned char>(value * 3 / 4);
    return static_cast<unsigned char>(value);
}

// Writes one frame into the image memory; pixels that would fall outside the memory are dropped.
void take_image(const zqs_capture& at) {
    zqs_state& s = S();
    // Counted before the fill and memory checks, so the counter advances even when no pixel is
    // written; the pattern uses the value before the increment.
    unsigned frame = s.frames++;
    if (!s.frame_fill || !s.memory) return;
    bool colour = cfg().colour == 1;
    int width = at.window[2];
    int height = at.window[3];
    for (int row = 0; row < height; ++row) {
        long long line = (static_cast<long long>(at.y) + row) * at.pitch + at.x;
        for (int col = 0; col < width; ++col) {
            long long offset = line + col;
            if (at.x + col < 0 || offset < 0 || offset >= s.memory_size) continue;
            unsigned char value;
            if (!s.scene.empty())
                value = s.scene[static_cast<size_t>(row % s.scene_height) * s.scene_width +
                                static_cast<size_t>(col % s.scene_width)];
            else
                value = pattern_pixel(col, row, frame, colour);
            s.memory[static_cast<size_t>(offset)] = value;
        }
    }
}

// A snapshot by value: window, position and pitch may change while a capture is pending without
// moving it. The immediate snaps use it too, with the settings of the moment.
zqs_capture capture_now() {
    zqs_state& s = S();
    zqs_capture at{};
    at.x = s.capture_pos[0];
    at.y = s.capture_pos[1];
    std::copy(s.window, s.window + 4, at.window);
    at.pitch = s.pitch;
    return at;
}

void default_config(zqs_sim_config* config) {
    *config = zqs_sim_config{};
    config->width = 640;
    config->height = 480;
    config->sensor_type = 2;
    config->revision = 2000;
    config->colour = 0;
    config->max_lines = 1024;
    config->pitch_align = 1;
    config->fixed_pitch = 0;
}

zqs_state fresh_state() {
    zqs_state s;
    default_config(&s.configured);
    s.active = s.configured;
    default_window(s.configured, s.window);
    s.pitch = default_pitch(s.configured);
    return s;
}

// A plain call of the driver: journaled, failable, otherwise accepted.
int accept(const char* name, std::initializer_list<std::string> args) {
    int result = 0;
    if (enter(name, args, &result)) return result;
    return 0;
}

} // namespace

extern "C" {

// ---- control API ----

void zqs_sim_default_config(zqs_sim_config* config) {
    if (config) default_config(config);
}

void zqs_sim_reset(void) {
    // Assigning to the existing object keeps references from S() valid, but pointers handed out
    // earlier to the image memory or to journal texts must not be used afterwards.
    S() = fresh_state();
}

void zqs_sim_configure(const zqs_sim_config* config) {
    if (config) S().configured = *config;
}

// Arming replaces the whole entry, including a skip count left by zqs_sim_fail_nth. The name is
// not checked, so a misspelt one is stored but never fires.
void zqs_sim_fail(const char* name, int result, int times) {
    if (!name) return;
    zqs_state& s = S();
    if (times == 0)
        s.failures.erase(name);
    else
        s.failures[name] = zqs_failure{result, times < 0 ? -1 : times};
}

void zqs_sim_fail_nth(const char* name, int result, int nth) {
    if (!name) return;
    zqs_state& s = S();
    if (nth < 1)
        s.failures.erase(name);
    else
        s.failures[name] = zqs_failure{result, 1, nth - 1};
}

void zqs_sim_delay_snap(int ms) {
    S().delay_ms = ms > 0 ? ms : 0;
}

int zqs_sim_journal_size(void) {
    return static_cast<int>(S().journal.size());
}

const char* zqs_sim_journal_entry(int index) {
    const zqs_state& s = S();
    if (index < 0 || index >= static_cast<int>(s.journal.size())) return nullptr;
    return s.journal[static_cast<size_t>(index)].c_str();
}

void zqs_sim_journal_clear(void) {
    S().journal.clear();
    S().last_call.clear();
}

const char* zqs_sim_last_call(const char* name) {
    if (!name) return nullptr;
    const zqs_state& s = S();
    auto found = s.last_call.find(name);
    return found == s.last_call.end() ? nullptr : found->second.c_str();
}

// A null or empty picture clears the sizes together with the pixels. Otherwise pixels must hold
// width * height bytes, and the caller may free them on return.
void zqs_sim_set_scene(const unsigned char* pixels, int width, int height) {
    zqs_state& s = S();
    if (!pixels || width < 1 || height < 1) {
        s.scene.clear();
        s.scene_width = s.scene_height = 0;
        return;
    }
    s.scene.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    s.scene_width = width;
    s.scene_height = height;
}

void zqs_sim_set_frame_fill(int on) {
    S().frame_fill = on != 0;
}

unsigned zqs_sim_frame_counter(void) {
    return S().frames;
}

int zqs_sim_initialised(void) {
    return S().initialised ? 1 : 0;
}

unsigned char* zqs_sim_memory(void) {
    return S().memory.get();
}

long zqs_sim_memory_size(void) {
    return S().memory_size;
}

int zqs_sim_last_window(int* window) {
    const zqs_state& s = S();
    if (window) std::copy(s.last_window, s.last_window + 4, window);
    return s.last_window_mode;
}

int zqs_sim_outputs(void) {
    return S().outputs;
}

void zqs_sim_set_switch(unsigned char state) {
    S().switch_state = state;
}

// ---- driver calls ----

int init_zqsensor(void) {
    int result = 0;
    if (enter("init_zqsensor", {}, &result)) return result;
    zqs_state& s = S();
    const zqs_sim_config& c = s.configured;
    // Checked before anything changes, so a configuration refused here leaves a running driver as
    // it was. The row check also covers max_lines.
    if (c.width < 1 || c.height < 1 || sensor_rows(c) < 1) return zqs_refused;
    // The default sensor needs 4096 * 480 * 2 = 3932160 bytes. Sizing by the widest pitch means
    // that a later set_usr_buffer_pitch needs no new memory.
    long long size = max_pitch(c) * sensor_rows(c) * 2;
    if (size > LONG_MAX || size > (1LL << 30)) return zqs_refused;
    // A block of the right size is kept, so its pixels and the pointers to it outlive a repeated
    // init.
    if (!s.memory || s.memory_size != size) {
        // The old block is freed before the new one is requested, and its size goes with it, so a
        // failed allocation leaves no size without memory.
        s.memory.reset();
        s.memory_size = 0;
        s.memory.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]());
        if (!s.memory) return zqs_refused;
        s.memory_size = static_cast<long>(size);
    }
    s.active = c;
    s.initialised = true;
    // A repeated init discards the earlier window, pitch, position and started capture; the frame
    // counter, scene, delay, armed failures and journal carry on.
    default_window(c, s.window);
    s.window_mode = ZQS_WIN_NORMAL;
    s.pitch = default_pitch(c);
    s.capture_pos[0] = s.capture_pos[1] = 0;
    s.pending = false;
    return 0;
}

// Drops a started capture together with the memory it would be written to. It succeeds without a
// preceding init as well, and cfg() answers from configured again afterwards.
int terminate_zqsensor(void) {
    int result = 0;
    if (enter("terminate_zqsensor", {}, &result)) return result;
    zqs_state& s = S();
    s.memory.reset();
    s.memory_size = 0;
    s.initialised = false;
    s.pending = false;
    return 0;
}

int get_handle(int reserved) {
    int result = 0;
    if (enter("get_handle", {num(reserved)}, &result)) return result;
    return 0;
}

int get_info(int id, int reserved) {
    int result = 0;
    if (enter("get_info", {num(id), num(reserved)}, &result)) return result;
    const zqs_sim_config& c = cfg();
    switch (id) {
    case ZQS_INFO_REVISION: return c.revision;
    case ZQS_INFO_WIDTH: return c.width;
    case ZQS_INFO_HEIGHT: return c.height;
    case ZQS_INFO_COLOUR: return c.colour;
    default: return 0;
    }
}

int GetSensorType(void) {
    int result = 0;
    if (enter("GetSensorType", {}, &result)) return result;
    return cfg().sensor_type;
}

int set_window_size(int mode, const int* window) {
    zqs_state& s = S();
    // Recorded before enter, so that calls answered by an injected failure or refused below are
    // seen too. A null window leaves the earlier record.
    if (window) {
        std::copy(window, window + 4, s.last_window);
        s.last_window_mode = mode;
    }
    int result = 0;
    if (enter("set_window_size", {num(mode), arr(window, 4)}, &result)) return result;
    if (!window || mode < ZQS_WIN_NORMAL || mode > ZQS_WIN_BINNING) return zqs_refused;
    const zqs_sim_config& c = cfg();
    // long long keeps left + width from overflowing for huge arguments. On the default sensor,
    // left 1 with width 640 makes 641 > 640 and is refused.
    long long left = window[0], top = window[1], width = window[2], height = window[3];
    if (left < 0 || top < 0 || width < 1 || height < 1 || left + width > c.width ||
        top + height > sensor_rows(c))
        return zqs_refused;
    std::copy(window, window + 4, s.window);
    s.window_mode = mode;
    return 0;
}

int get_window_size(int reserved, int* window) {
    int result = 0;
    if (enter("get_window_size", {num(reserved), ptr(window)}, &result)) return result;
    if (!window) return zqs_refused;
    std::copy(S().window, S().window + 4, window);
    return 0;
}

int set_usr_buffer_pitch(int pitch) {
    int result = 0;
    if (enter("set_usr_buffer_pitch", {num(pitch)}, &result)) return result;
    const zqs_sim_config& c = cfg();
    if (pitch < 1) return zqs_refused;
    // The limit applies to the rounded pitch, even when fixed_pitch will replace it. The return
    // value does not tell what was granted; callers read that from get_buffer_pitch.
    long long rounded = round_up(pitch, align_of(c));
    if (rounded > max_pitch(c)) return zqs_refused;
    S().pitch = c.fixed_pitch > 0 ? c.fixed_pitch : static_cast<int>(rounded);
    return 0;
}

int get_buffer_pitch(void) {
    int result = 0;
    if (enter("get_buffer_pitch", {}, &result)) return result;
    return S().pitch;
}

// Ownership stays with the state: the pointer ends at terminate, reset or an init that needs
// another size.
unsigned char* get_buffer_ptr(void) {
    int result = 0;
    if (enter("get_buffer_ptr", {}, &result)) return nullptr;
    return S().memory.get();
}

// The position is not checked against the memory; take_image drops what falls outside. On the
// default sensor {0, 480} starts the second capture image.
int set_capture_pos(const int* pos) {
    int result = 0;
    if (enter("set_capture_pos", {arr(pos, 2)}, &result)) return result;
    if (!pos) return zqs_refused;
    S().capture_pos[0] = pos[0];
    S().capture_pos[1] = pos[1];
    return 0;
}

int set_display_pos(const int* pos) {
    int result = 0;
    if (enter("set_display_pos", {arr(pos, 2)}, &result)) return result;
    return pos ? 0 : zqs_refused;
}

int set_binning(int columns, int lines, int options, int apply) {
    return accept("set_binning", {num(columns), num(lines), num(options), num(apply)});
}

int set_expose_gain(int expose_us, int gain, int ratio) {
    return accept("set_expose_gain", {num(expose_us), num(gain), num(ratio)});
}

int set_expose_mode(int overlapped, int reserved) {
    return accept("set_expose_mode", {num(overlapped), num(reserved)});
}

int set_trigger(int mode, int apply) {
    return accept("set_trigger", {num(mode), num(apply)});
}

int set_offset(int offset) {
    return accept("set_offset", {num(offset)});
}

int set_input_threshold(int level) {
    return accept("set_input_threshold", {num(level)});
}

int set_sensor_clock(int high_speed) {
    return accept("set_sensor_clock", {num(high_speed)});
}

int set_data_clip(int on) {
    return accept("set_data_clip", {num(on)});
}

int set_flash(int on) {
    return accept("set_flash", {num(on)});
}

int set_leds(int mask) {
    return accept("set_leds", {num(mask)});
}

int write_io(int byte) {
    int result = 0;
    if (enter("write_io", {num(byte)}, &result)) return result;
    S().outputs = byte;
    return 0;
}

int read_switch(unsigned char* state) {
    int result = 0;
    if (enter("read_switch", {ptr(state)}, &result)) return result;
    if (!state) return zqs_refused;
    *state = S().switch_state;
    return 0;
}

int set_framedelay(int delay, int apply) {
    return accept("set_framedelay", {num(delay), num(apply)});
}

int set_linedelay(int delay, int apply) {
    return accept("set_linedelay", {num(delay), num(apply)});
}

int set_skip_pixels(int on, int apply) {
    return accept("set_skip_pixels", {num(on), num(apply)});
}

int set_linetrigger(int mode, int divider, int apply) {
    return accept("set_linetrigger", {num(mode), num(divider), num(apply)});
}

int set_linetrigger_fast_input(int on) {
    return accept("set_linetrigger_fast_input", {num(on)});
}

// The shading buffers are neither read nor written; the journal notes only whether each is null.
int set_line_scan_shading(int mode, unsigned char* white, unsigned char* black, long black_buf,
                          int pitch, int width, int height) {
    return accept("set_line_scan_shading", {num(mode), ptr(white), ptr(black), num(black_buf),
                                            num(pitch), num(width), num(height)});
}

int snap_async(int wait, int reserved) {
    int result = 0;
    if (enter("snap_async", {num(wait), num(reserved)}, &result)) return result;
    zqs_state& s = S();
    // Values below -2 are refused; -2 and 0 go on to the immediate snap and ignore the delay.
    if (!s.initialised || wait < -2) return zqs_refused;
    if (wait == -1) {
        s.capture = capture_now();
        s.pending = true;
        return 0;
    }
    // The time-out comes before take_image, so no pixel is written and no frame counted. With a
    // delay of 50, wait 49 times out and wait 50 takes the frame. A pending capture is not
    // touched.
    if (wait > 0 && s.delay_ms > wait) return ZQS_TIMEOUT;
    take_image(capture_now());
    return 0;
}

int wait_for_image(struct timeval* limit, int reserved) {
    int result = 0;
    if (enter("wait_for_image", {tv(limit), num(reserved)}, &result)) return result;
    zqs_state& s = S();
    if (!s.initialised || !s.pending) return zqs_refused;
    // A null limit cannot time out. Both sides are compared in microseconds: {0,20000} is enough
    // for a delay of 20 ms, {0,19999} is not. A time-out leaves pending set, so a later wait can
    // still take the same capture.
    if (limit) {
        long long limit_us = static_cast<long long>(limit->tv_sec) * 1000000LL +
                             static_cast<long long>(limit->tv_usec);
        if (limit_us < static_cast<long long>(s.delay_ms) * 1000LL) return ZQS_TIMEOUT;
    }
    s.pending = false;
    // The place was fixed at the start, but the frame gets its number only now.
    take_image(s.capture);
    return 0;
}

// Also succeeds when nothing is pending. A dropped capture is not counted as a frame.
int abort_async_snap(int index) {
    int result = 0;
    if (enter("abort_async_snap", {num(index)}, &result)) return result;
    S().pending = false;
    return 0;
}

int rle_init(void) {
    return accept("rle_init", {});
}

int video_out_available(void) {
    return accept("video_out_available", {});
}

int enable_video_out(int mode) {
    return accept("enable_video_out", {num(mode)});
}

} // extern "C"
