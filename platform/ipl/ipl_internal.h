// Internals shared by the imaging library's source files.
#ifndef IPL_INTERNAL_H
#define IPL_INTERNAL_H

#include "kw_device_errors.h"

// True when a test made the call `name` fail (ipl_sim_fail): the code is then recorded and
// the call returns 0 at once.
bool ipl_fail_point(const char* name);

// Records `code` and returns 0: every failing call ends with it.
int ipl_fail(int code);

// Frees every buffer of the library (ipl_sim_reset).
void ipl_free_all_buffers();

// What the library's image operations see of a buffer.
struct ipl_image {
    unsigned char* pixels; // first pixel
    int width, height;
    int pitch;   // bytes from one line to the next
    int samples; // bytes per pixel
    int pixel_type;
    int parity; // Bayer parity 0..3 (id 207)
};
// The image of `buf`, or false when there is no such buffer; no failure is recorded.
bool ipl_image_of(long buf, ipl_image* image);
// Stores the colour values of ids 200 to 206 and the parity of id 207.
void ipl_store_colour(long buf, const double values[7], int parity);

// Error codes of the library's own failures, each once with its text: X(name, code, text).
#define IPL_ERRORS(X)                                                                              \
    X(IPL_ERR_NONE, 0, "No error")                                                                 \
    X(IPL_ERR_GENERAL, -1, "General failure")                                                      \
    X(IPL_ERR_MEMORY, -2, "Out of memory")                                                         \
    /* null pointer or nonsense argument */                                                        \
    X(IPL_ERR_ARGUMENT, -3, "Invalid argument")                                                    \
    /* pixel type not supported by the operation */                                                \
    X(IPL_ERR_PIXELTYPE, -4, "Unsupported pixel type")                                             \
    /* the id names no buffer of the library */                                                    \
    X(IPL_ERR_NOBUFFER, -5, "No such buffer")                                                      \
    /* IPL_ReleasePtr without a matching IPL_GetPtr */                                             \
    X(IPL_ERR_ACCESS, -6, "Buffer has no pixel access")                                            \
    X(IPL_ERR_READONLY, -7, "Buffer property cannot be set")                                       \
    X(IPL_ERR_PROPERTY, -8, "Unknown buffer property")                                             \
    X(IPL_ERR_REFUSED, -9, "Operation refused by the test")                                        \
    /* the sensor driver's ZQS_TIMEOUT, recorded in this error space */                            \
    X(IPL_ERR_TIMEOUT, -62, "Time-out")

enum {
#define IPL_ERROR_NAME(name, code, text) name = code,
    IPL_ERRORS(IPL_ERROR_NAME)
#undef IPL_ERROR_NAME
    // Codes of the library's failures that the device plug-in's list names (and gives the
    // texts of): kw_device_errors.h.
    IPL_ERR_NOMEMORY = DEV_ERR_NO_MEMORY_GIVEN, // IPL_BufAlloc2D given no image memory
    IPL_ERR_SIZE = DEV_ERR_SIZE // width, height or position outside what the buffer allows
};

#endif
