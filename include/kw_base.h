/* Base library functions of the host: the buffer registry and the timer. */
#ifndef KW_BASE_H
#define KW_BASE_H

#include <sys/time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Byte offsets of the 32-bit words of a buffer record that the plug-ins use. */
enum {
    BASE_REC_DEVICE = 4,  /* handle of the device the buffer belongs to, 0 for none */
    BASE_REC_MEMORY = 48, /* non-zero when the buffer has image memory */
    BASE_REC_LINK = 136   /* cleared when a device takes the buffer */
};

/* Non-zero when buf names a buffer of the host. */
int BASE_IsBufferExistent(long buf);
/* Address of the buffer's record, or null for an unknown buffer. */
void* BASE_GetAtBuffer(long buf);

/* Timer: StartTimer stamps *t; ElapsedTime gives the microseconds since the stamp. */
int StartTimer(struct timeval* t);
long ElapsedTime(struct timeval* t, int reserved);

#ifdef __cplusplus
}
#endif

#endif
