/* Error codes of the camera device plug-in, each with its text: the device records them in the
 * imaging library's error space (IPL_SetErrorCode), where the host reads the code and its text
 * (IPL_GetErrorString).  One list, KW_DEVICE_ERRORS(X), names every code once; X(name, code,
 * text) is expanded for the names below and for the imaging library's texts. */
#ifndef KW_DEVICE_ERRORS_H
#define KW_DEVICE_ERRORS_H

#define KW_DEVICE_ERRORS(X)                                                                        \
    /* a sensor driver call failed (or a failure that is no code, errno 0) */                      \
    X(DEV_ERR_DRIVER, -100, "Sensor driver call failed")                                           \
    X(DEV_ERR_NO_MEMORY_GIVEN, -101, "No image memory given")                                      \
    /* version buffer under 11 bytes, width or height not above 0, pitch below the width */        \
    X(DEV_ERR_SIZE, -104, "Invalid size")                                                          \
    X(DEV_ERR_BUFFER_MEMORY, -105, "Buffer has no image memory")                                   \
    X(DEV_ERR_NOT_A_BUFFER, -107, "Not a buffer of the host")                                      \
    X(DEV_ERR_DRIVER_INIT, -600, "Sensor driver failed to initialise")                             \
    X(DEV_ERR_UNSUPPORTED, -602, "Capability not supported")                                       \
    /* empty, null or too long, or without ".ddc" */                                               \
    X(DEV_ERR_SETTINGS_NAME, -603, "Invalid settings file name")                                   \
    /* below 40000, or the driver gave no handle */                                                \
    X(DEV_ERR_HANDLE, -605, "Invalid device handle")                                               \
    /* a value out of its range, or an id or index not in the capability list */                   \
    X(DEV_ERR_RANGE, -607, "Capability value out of range")                                        \
    /* the driver refused the window, or its pitch is below the width */                           \
    X(DEV_ERR_WINDOW, -609, "Image window refused")                                                \
    /* a snap failed to start or complete, for a reason other than a time-out */                   \
    X(DEV_ERR_SNAP, -613, "Snap failed")                                                           \
    /* the settings list refused a value, or the capability list cannot serve the request */       \
    X(DEV_ERR_LIST, -617, "Capability cannot be stored")                                           \
    X(DEV_ERR_MEMORY, -619, "Out of memory")

enum KW_DEVICE_ERROR {
#define KW_DEVICE_ERROR_NAME(name, code, text) name = code,
    KW_DEVICE_ERRORS(KW_DEVICE_ERROR_NAME)
#undef KW_DEVICE_ERROR_NAME
};

#endif
