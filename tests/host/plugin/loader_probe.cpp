// A plug-in for the loader's tests: entry points that return, throw an int code, or throw
// something else, the way the device plug-in's entry points do.
#include <stdexcept>

#include "kw_ipl.h"

extern "C" int PROBE_Return(int value) {
    return value;
}

// Records the code in the host's imaging library and throws it.
extern "C" int PROBE_Throw(int code) {
    IPL_SetErrorCode(code);
    throw code;
}

extern "C" int PROBE_ThrowOther(int) {
    throw std::runtime_error("not an error code");
}

extern "C" {
int PROBE_counter = 7;
}
