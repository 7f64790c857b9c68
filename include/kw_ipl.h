/* Imaging library functions of the host that the plug-ins call. */
#ifndef KW_IPL_H
#define KW_IPL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel types of a buffer (inquiry id 6). */
enum {
    IPL_PIXEL_GREY8 = 1,  /* one 8-bit sample per pixel */
    IPL_PIXEL_RGB24 = 3,  /* three interleaved 8-bit samples per pixel */
    IPL_PIXEL_BAYER8 = 15 /* 8-bit Bayer mosaic, one sample per pixel */
};

/* Buffer properties for IPL_BufInquire / IPL_BufControl. */
enum {
    IPL_BUF_WIDTH = 0,          /* int */
    IPL_BUF_HEIGHT = 1,         /* int */
    IPL_BUF_SAMPLES = 4,        /* int: samples per pixel */
    IPL_BUF_PIXELTYPE = 6,      /* int */
    IPL_BUF_DEVICE = 34,        /* int: handle of the device the buffer is attached to */
    IPL_BUF_RED_GAIN = 200,     /* double */
    IPL_BUF_RED_OFFSET = 201,   /* double */
    IPL_BUF_GREEN_GAIN = 202,   /* double */
    IPL_BUF_GREEN_OFFSET = 203, /* double */
    IPL_BUF_BLUE_GAIN = 204,    /* double */
    IPL_BUF_BLUE_OFFSET = 205,  /* double */
    IPL_BUF_DIG_GAIN = 206,     /* double */
    IPL_BUF_PARITY = 207        /* int: Bayer parity 0..3 */
};

/* Attribute record of IPL_BufAlloc2D: three 32-bit words on the camera. */
typedef struct IPL_BUFATTR {
    long kind;    /* -1: caller memory */
    long flags;   /* 2097152 */
    void* memory; /* the pixels, width bytes per line */
} IPL_BUFATTR;

/* Error space.  Every failure is recorded as a negative code; 0 means none. */
void IPL_SetErrorCode(int code);
int IPL_GetErrorCode2(void);
/* Text of a code; never null (unknown codes get a generic text). */
const char* IPL_GetErrorString(int code);

/* Buffers.  All return 1 on success and 0 on failure, with the code recorded. */
int IPL_BufInquire(long buf, int id, void* value);
int IPL_BufControl(long buf, int id, const void* value);
/* Grey-world white balance of a Bayer or RGB buffer; leaves the values in ids 200 to 207. */
int IPL_BufWhiteBalance(long buf);
/* A buffer of width x height pixels over attr->memory (planes must be 2). */
int IPL_BufAlloc2D(long* buf, int width, int height, int planes, int pixel_type, void* attr);
/* A child at (x, y) of the parent's memory, sharing the parent's line pitch. */
int IPL_BufAllocChild2D(long* child, long parent, int x, int y, int z, int reserved1, int reserved2,
                        int width, int height);
/* An unknown id fails.  A parent freed before its children loses its id at once; the
 * children keep working on the same pixels until they are freed themselves. */
int IPL_BufFree(long buf);
int IPL_GetPtr(long buf, int x, int y, int z, int reserved, int* pitch, unsigned char** pixels);
int IPL_ReleasePtr(long buf, int x, int y, int z, int reserved);

/* One line of the host's trace output. */
void IPL_Trace(const char* text);

#ifdef __cplusplus
}
#endif

#endif
