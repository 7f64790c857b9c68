/* Sensor driver functions of the host that the device plug-in calls.
 * A negative result is a failure. */
#ifndef ZQSENSOR_H
#define ZQSENSOR_H

#include <sys/time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ZQS_TIMEOUT = -62 };

/* get_info ids */
enum { ZQS_INFO_REVISION = 1, ZQS_INFO_WIDTH = 13, ZQS_INFO_HEIGHT = 14, ZQS_INFO_COLOUR = 27 };

/* Features of the driver revisions above these (get_info ZQS_INFO_REVISION) */
enum {
    ZQS_REVISION_BEFORE_BAYER = 1928,      /* Bayer mosaic images from a colour sensor */
    ZQS_REVISION_BEFORE_FAST_INPUT = 11013 /* set_linetrigger_fast_input */
};

/* GetSensorType values that the plug-in tells apart */
enum { ZQS_TYPE_BASIC = 1, ZQS_TYPE_LINESCAN = 32 };

/* set_window_size modes */
enum { ZQS_WIN_NORMAL = 0, ZQS_WIN_QVGA = 1, ZQS_WIN_BINNING = 2 };

int init_zqsensor(void);
int terminate_zqsensor(void);
int get_handle(int reserved);
int get_info(int id, int reserved);
int GetSensorType(void);

/* window: left, top, width, height */
int set_window_size(int mode, const int* window);
int get_window_size(int reserved, int* window);
int set_usr_buffer_pitch(int pitch);
int get_buffer_pitch(void);
unsigned char* get_buffer_ptr(void);

/* pos: x, y */
int set_capture_pos(const int* pos);
int set_display_pos(const int* pos);

int set_binning(int columns, int lines, int options, int apply);
int set_expose_gain(int expose_us, int gain, int ratio);
int set_expose_mode(int overlapped, int reserved);
int set_trigger(int mode, int apply);
/* set_offset with this value selects the automatic offset */
enum { ZQS_OFFSET_AUTO = 524288 };
int set_offset(int offset);
int set_input_threshold(int level);
int set_sensor_clock(int high_speed);
int set_data_clip(int on);
int set_flash(int on);
int set_leds(int mask);
int write_io(int byte);
int read_switch(unsigned char* state);
int set_framedelay(int delay, int apply);
int set_linedelay(int delay, int apply);
int set_skip_pixels(int on, int apply);
int set_linetrigger(int mode, int divider, int apply);
int set_linetrigger_fast_input(int on);
int set_line_scan_shading(int mode, unsigned char* white, unsigned char* black, long black_buf,
                          int pitch, int width, int height);

/* snap_async waits: a time-out in ms above 0, or one of these */
enum { ZQS_WAIT_NO_TIMEOUT = 0, ZQS_WAIT_START_ONLY = -1, ZQS_WAIT_FOR_IMAGE = -2 };
int snap_async(int wait, int reserved);
/* Waits for a started snap; a null limit waits without time-out. */
int wait_for_image(struct timeval* limit, int reserved);
int abort_async_snap(int index);

int rle_init(void);
int video_out_available(void);
int enable_video_out(int mode);

#ifdef __cplusplus
}
#endif

#endif
