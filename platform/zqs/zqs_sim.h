/* Control of the simulated sensor driver (libzqs), for tests and the host tool. */
#ifndef ZQS_SIM_H
#define ZQS_SIM_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zqs_sim_config {
    int width;       /* sensor columns: get_info(13, 0) */
    int height;      /* sensor rows: get_info(14, 0); 1 for a line-scan sensor */
    int sensor_type; /* GetSensorType(): 1, 32 (line scan) or any other type */
    int revision;    /* get_info(1, 0) */
    int colour;      /* get_info(27, 0): 1 for a Bayer mosaic sensor */
    int max_lines;   /* line-scan sensor: most lines one capture image may hold */
    int pitch_align; /* the driver rounds a requested line pitch up to a multiple of this */
    int fixed_pitch; /* above 0: get_buffer_pitch() answers this, whatever was requested */
} zqs_sim_config;

/* 640 x 480 grey area sensor of type 2, revision 2000, max_lines 1024, pitch_align 1. */
void zqs_sim_default_config(zqs_sim_config* config);

/* Back to the default configuration, uninitialised (image memory freed); journal, failures,
 * delay and scene cleared, frame fill on, frame counter 0.
 *
 * Driver behaviour: init_zqsensor() allocates the image memory (two capture images back to
 * back: line pitch up to max(4096, width) bytes, rows = height, or max_lines on a line-scan
 * sensor, times 2), sets the window to the whole sensor (a line-scan sensor: width x 1), the
 * pitch to the width (rounded up to pitch_align, or fixed_pitch) and the capture position to
 * 0, 0.  get_info and GetSensorType answer from the configuration before init too; snaps
 * before init answer -1.  A window that is empty or leaves the sensor (rows: max_lines on a
 * line-scan sensor), an unknown mode, a pitch below 1 or wider than the memory's lines, and a
 * null argument are refused with -1 and change nothing.  snap_async(-1) starts a capture at
 * the capture position in force then; wait_for_image takes it (-1 when none was started);
 * snap_async(-2) and (0) take an image at once; abort_async_snap drops a started capture.
 * Pixels of a frame that would fall outside the memory are dropped. */
void zqs_sim_reset(void);
/* Takes effect at the next init_zqsensor(). */
void zqs_sim_configure(const zqs_sim_config* config);

/* Makes the driver call `name` (for example "set_trigger") return `result` instead of doing
 * its work: for the next `times` calls, or always with times -1; times 0 lifts it.  The call
 * is still journaled; a failed get_buffer_ptr answers null. */
void zqs_sim_fail(const char* name, int result, int times);
/* Makes only the nth call of `name` from now on (1: the next one) return `result`; the calls
 * before it do their work.  Replaces what zqs_sim_fail armed for `name`; nth below 1 lifts it. */
void zqs_sim_fail_nth(const char* name, int result, int nth);

/* Every snap takes `ms` milliseconds of simulated time: a snap or wait whose time-out is
 * shorter answers -62 (nothing sleeps). */
void zqs_sim_delay_snap(int ms);

/* Journal of every driver call, in order, one text per call: the name and the arguments in
 * parentheses, separated by commas without blanks; arrays in brackets, a timeval as
 * {sec,usec}, pointers as ptr or null.  Examples: "init_zqsensor()", "get_info(13,0)",
 * "set_window_size(0,[0,0,640,480])", "set_capture_pos([0,480])", "wait_for_image({3,0},0)",
 * "wait_for_image(null,0)", "set_line_scan_shading(1,ptr,ptr,-1,1000,1000,1)".
 * The journal keeps the most recent ZQS_SIM_JOURNAL_LIMIT calls: once full, each new call
 * drops the oldest, so entry 0 is the oldest call still kept and a long run (benchmark, leak
 * cycles) stays within bounded memory.  zqs_sim_last_call is not affected by the limit. */
enum { ZQS_SIM_JOURNAL_LIMIT = 16384 };
int zqs_sim_journal_size(void);
const char* zqs_sim_journal_entry(int index); /* null when out of range */
void zqs_sim_journal_clear(void);
/* Journal text of the latest call of the driver call `name` since the last clear; null when
 * there was none. */
const char* zqs_sim_last_call(const char* name);

/* Scene that every snap copies into the window (grey bytes, width x height, copied; tiled when
 * smaller than the window); null goes back to the test pattern. */
void zqs_sim_set_scene(const unsigned char* pixels, int width, int height);
/* Off: snaps write no pixels at all (for measuring the plug-in alone). */
void zqs_sim_set_frame_fill(int on);
/* Frames taken since the reset.  The test pattern of frame f (the counter before that frame:
 * the first frame is 0) has the byte (x + y + f) & 255 at column x, row y of the window.
 * Colour sensors: the same as a Bayer mosaic, red (even rows and columns) halved, blue (odd
 * rows and columns) at three quarters, green unchanged. */
unsigned zqs_sim_frame_counter(void);

/* Whether init_zqsensor() has run without terminate_zqsensor(). */
int zqs_sim_initialised(void);
/* Start of the image memory and its size in bytes (0 before init). */
unsigned char* zqs_sim_memory(void);
long zqs_sim_memory_size(void);
/* Values last handed to the driver, for checks that the journal makes awkward. */
/* Window of the last set_window_size call, accepted or not: left, top, width, height; returns
 * its mode, -1 when there was none since the reset. */
int zqs_sim_last_window(int* window);
int zqs_sim_outputs(void); /* last write_io byte */
void zqs_sim_set_switch(unsigned char state);

#ifdef __cplusplus
}
#endif

#endif
