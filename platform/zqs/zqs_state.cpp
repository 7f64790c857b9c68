// State of the simulated sensor driver: its configuration rules, the reset and the state's control.
#include "zqs_state.h"

#include <algorithm>

namespace {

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

bool is_line_scan(const zqs_sim_config& config) {
    return config.height == 1;
}

int pitch_alignment(const zqs_sim_config& config) {
    return config.pitch_align > 1 ? config.pitch_align : 1;
}

} // namespace

// Holds the single state, built on first use. zqs_fresh_state must not call this function or
// zqs_config_in_force, as that would re-enter the initialisation.
zqs_state& zqs_sim_state() {
    static zqs_state state = zqs_fresh_state();
    return state;
}

// The window and pitch are derived from the configuration, so it has to be filled in first.
zqs_state zqs_fresh_state() {
    zqs_state state;
    default_config(&state.configured);
    state.active = state.configured;
    zqs_whole_sensor_window(state.configured, state.window);
    state.pitch = zqs_granted_pitch(state.configured, state.configured.width);
    return state;
}

// A change made by zqs_sim_configure shows here at once while the driver is uninitialised, but
// stays hidden as long as active is in force.
const zqs_sim_config& zqs_config_in_force() {
    const zqs_state& state = zqs_sim_state();
    return state.initialised ? state.active : state.configured;
}

int zqs_capture_rows(const zqs_sim_config& config) {
    return is_line_scan(config) ? config.max_lines : config.height;
}

// Adding alignment - 1 before the truncating division rounds up: 650 at 32 gives 681 / 32 = 21,
// hence 672. An exact multiple stays as it is.
long long zqs_rounded_pitch(const zqs_sim_config& config, long long requested) {
    int alignment = pitch_alignment(config);
    return (requested + alignment - 1) / alignment * alignment;
}

// The largest of 4096, the rounded sensor width and fixed_pitch: width 5000 aligned to 64 gives
// 5056.
long long zqs_widest_pitch(const zqs_sim_config& config) {
    long long widest = std::max<long long>(4096, zqs_rounded_pitch(config, config.width));
    return std::max<long long>(widest, config.fixed_pitch);
}

// A fixed_pitch above 0 wins before any rounding, so requested then has no influence. The result
// is not compared with zqs_widest_pitch here; that check is left to the caller.
int zqs_granted_pitch(const zqs_sim_config& config, int requested) {
    if (config.fixed_pitch > 0) return config.fixed_pitch;
    return static_cast<int>(zqs_rounded_pitch(config, requested));
}

void zqs_whole_sensor_window(const zqs_sim_config& config, int* window) {
    window[0] = 0;
    window[1] = 0;
    window[2] = config.width;
    window[3] = config.height; // a line-scan sensor starts with one line
}

extern "C" {

void zqs_sim_default_config(zqs_sim_config* config) {
    if (config) default_config(config);
}

void zqs_sim_reset(void) {
    // Assigned in place, so references from zqs_sim_state stay usable and show the new contents.
    zqs_sim_state() = zqs_fresh_state();
}

void zqs_sim_configure(const zqs_sim_config* config) {
    if (config) zqs_sim_state().configured = *config;
}

void zqs_sim_delay_snap(int ms) {
    zqs_sim_state().snap_delay_ms = ms > 0 ? ms : 0;
}

int zqs_sim_initialised(void) {
    return zqs_sim_state().initialised ? 1 : 0;
}

unsigned char* zqs_sim_memory(void) {
    return zqs_sim_state().memory.get();
}

long zqs_sim_memory_size(void) {
    return zqs_sim_state().memory_size;
}

int zqs_sim_last_window(int* window) {
    const zqs_state& state = zqs_sim_state();
    if (window) std::copy(state.last_window, state.last_window + 4, window);
    return state.last_window_mode;
}

int zqs_sim_outputs(void) {
    return zqs_sim_state().outputs;
}

void zqs_sim_set_switch(unsigned char state) {
    zqs_sim_state().switch_state = state;
}

} // extern "C"
