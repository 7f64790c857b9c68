// Internals shared by the imaging library's source files.
#ifndef IPL_INTERNAL_H
#define IPL_INTERNAL_H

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

// Error codes of the library's own failures.
enum {
    IPL_ERR_MEMORY = -2,     // out of memory
    IPL_ERR_ARGUMENT = -3,   // null pointer or nonsense argument
    IPL_ERR_PIXELTYPE = -4,  // pixel type not supported by the operation
    IPL_ERR_NOBUFFER = -5,   // the id names no buffer of the library
    IPL_ERR_ACCESS = -6,     // IPL_ReleasePtr without a matching IPL_GetPtr
    IPL_ERR_READONLY = -7,   // the property cannot be set
    IPL_ERR_PROPERTY = -8,   // unknown property id
    IPL_ERR_NOMEMORY = -101, // IPL_BufAlloc2D given no image memory
    IPL_ERR_SIZE = -104      // width, height or position outside what the buffer allows
};

#endif
