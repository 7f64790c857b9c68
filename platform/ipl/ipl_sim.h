/* Control of the imaging library stand-in (libkw_ipl), for tests and the host tool. */
#ifndef IPL_SIM_H
#define IPL_SIM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Where IPL_Trace lines go: standard error by default; null restores that. */
typedef void (*ipl_sim_trace_sink)(const char* line, void* context);
void ipl_sim_set_trace_sink(ipl_sim_trace_sink sink, void* context);

/* Makes the library call `name` (for example "IPL_BufAlloc2D") fail: it records `code` and
 * returns 0, for the next `times` calls, always with times -1; times 0 lifts it. */
void ipl_sim_fail(const char* name, int code, int times);
/* Makes only the nth call of `name` from now on (1: the next one) fail with `code`; the calls
 * before it do their work.  Replaces what ipl_sim_fail armed for `name`; nth below 1 lifts it. */
void ipl_sim_fail_nth(const char* name, int code, int nth);

/* Journal of the calls that can be made to fail (buffer allocation, release, inquiry, control,
 * white balance, pixel access), one name per call in order.  Recording starts (empty) with
 * ipl_sim_journal_start and stops at ipl_sim_reset. */
void ipl_sim_journal_start(void);
int ipl_sim_journal_size(void);
const char* ipl_sim_journal_entry(int index); /* null when out of range */

/* Frees every buffer, lifts all failures, clears the current code, restores the trace sink. */
void ipl_sim_reset(void);

/* A host image buffer with memory of its own (zero-filled, pitch = width x samples). */
int ipl_sim_alloc_image(long* buf, int width, int height, int pixel_type);
/* Buffers alive now (for leak checks). */
int ipl_sim_buffer_count(void);

#ifdef __cplusplus
}
#endif

#endif
