// The imaging library's error space: the current code and the text of every code.
#include "kw_device_errors.h"
#include "kw_ipl.h"

namespace {

int current_code;

struct code_text {
    int code;
    const char* text;
};

// clang-format off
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
    // The device plug-in's codes, with the texts that stand beside their names.
#define KW_DEVICE_ERROR_TEXT(name, code, text) {code, text},
    KW_DEVICE_ERRORS(KW_DEVICE_ERROR_TEXT)
#undef KW_DEVICE_ERROR_TEXT
};
// clang-format on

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
