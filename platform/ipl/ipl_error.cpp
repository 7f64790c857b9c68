// The imaging library's error space: the current code and the text of every code.
#include "kw_ipl.h"

namespace {

int current_code;

struct code_text {
    int code;
    const char* text;
};

constexpr code_text texts[] = {
    {0, "No error"},
    {-1, "General failure"},
    {-2, "Out of memory"},
    {-3, "Invalid argument"},
    {-4, "Unsupported pixel type"},
    {-5, "No such buffer"},
    {-6, "Buffer has no pixel access"},
    {-7, "Buffer property cannot be set"},
    {-8, "Unknown buffer property"},
    {-9, "Operation refused by the test"},
    {-62, "Time-out"},
    {-100, "Sensor driver call failed"},
    {-101, "No image memory given"},
    {-104, "Invalid size"},
    {-105, "Buffer has no image memory"},
    {-107, "Not a buffer of the host"},
    {-600, "Sensor driver failed to initialise"},
    {-602, "Capability not supported"},
    {-603, "Invalid settings file name"},
    {-605, "Invalid device handle"},
    {-607, "Capability value out of range"},
    {-609, "Image window refused"},
    {-613, "Snap failed"},
    {-617, "Capability cannot be stored"},
    {-619, "Out of memory"},
};

} // namespace

void IPL_SetErrorCode(int code) {
    current_code = code;
}

int IPL_GetErrorCode2(void) {
    return current_code;
}

const char* IPL_GetErrorString(int code) {
    for (const code_text& entry : texts)
        if (entry.code == code) return entry.text;
    return "Unknown error";
}
