// State of the simulated sensor driver: the one record that its calls and its control use.
#ifndef ZQS_STATE_H
#define ZQS_STATE_H

#include <memory>

#include "zqs_failure.h"
#include "zqs_frame.h"
#include "zqs_journal.h"
#include "zqs_sim.h"

struct zqs_state {
    zqs_sim_config configured{}; // what the next init_zqsensor() takes
    zqs_sim_config active{};     // in force since the last init_zqsensor()
    bool initialised = false;
    std::unique_ptr<unsigned char[]> memory; // two capture images back to back
    long memory_size = 0;

    int window[4] = {0, 0, 0, 0}; // left, top, width, height in force
    int window_mode = 0;
    int last_window[4] = {0, 0, 0, 0}; // of the last set_window_size, accepted or not
    int last_window_mode = -1;
    int pitch = 0;
    int capture_position[2] = {0, 0};

    bool capture_pending = false; // started by snap_async(-1), not yet waited for
    zqs_capture pending_capture{};
    int snap_delay_ms = 0; // simulated time every snap takes

    int outputs = 0; // last write_io byte
    unsigned char switch_state = 0;

    zqs_frame_source frames;
    zqs_journal journal;
    sim_failures failures;
};

// The driver's state; zqs_sim_reset replaces all of it with zqs_fresh_state().
zqs_state& zqs_sim_state();
// The state after a reset: the default configuration, uninitialised, nothing journaled or armed.
zqs_state zqs_fresh_state();

// The configuration that answers queries: the one in force after init, else the configured one.
const zqs_sim_config& zqs_config_in_force();

// Rows one capture image may span: the sensor height, or max_lines on a line-scan sensor.
int zqs_capture_rows(const zqs_sim_config& config);
// Widest line pitch that the image memory holds.
long long zqs_widest_pitch(const zqs_sim_config& config);
// A requested line pitch rounded up to the configured alignment.
long long zqs_rounded_pitch(const zqs_sim_config& config, long long requested);
// The pitch the driver settles on for a request that fits: fixed_pitch when set, else rounded.
int zqs_granted_pitch(const zqs_sim_config& config, int requested);
// The window after init: the whole sensor (a line-scan sensor: one line).
void zqs_whole_sensor_window(const zqs_sim_config& config, int* window);

#endif
