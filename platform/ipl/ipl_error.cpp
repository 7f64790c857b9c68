// The imaging library's error space: the current code and the text of every code.
#include "ipl_internal.h"
#include "kw_device_errors.h"
#include "kw_ipl.h"
#include "zqsensor.h"

namespace {

int current_code;

struct code_text {
    int code;
    const char* text;
};

// The library's own codes and the device plug-in's, with the texts that stand beside their names.
#define KW_ERROR_TEXT(name, code, text) {code, text},
constexpr code_text texts[] = {IPL_ERRORS(KW_ERROR_TEXT) KW_DEVICE_ERRORS(KW_ERROR_TEXT)};
#undef KW_ERROR_TEXT
static_assert(static_cast<int>(IPL_ERR_TIMEOUT) == static_cast<int>(ZQS_TIMEOUT),
              "the driver's time-out has its text here");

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
