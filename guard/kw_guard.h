// The entry guard that the plug-ins share: a call run with errno cleared, every failure caught
// and its exit line composed in the plug-ins' common format.
#ifndef KW_GUARD_H
#define KW_GUARD_H

#include <cerrno>
#include <cstdio>

#include "kw_ipl.h"

namespace kw {

// How a guarded call ended.
enum class guard_end { success, code, other };

// What a failed guarded call left: the code and its exit line, at most 255 characters.
struct guard_failure {
    long code = 0;
    char line[256] = {};
};

// Runs `work` with errno cleared.  An int thrown by it is the failure's code, and the line
// reads "Leaving <name> - Error: <text> (<code>)" with the imaging library's text of the code;
// for anything else thrown the code is other_code() (called in the handler, so it may read
// errno) and the line reads "Leaving <name> - Win32 Error: <code>".
template <class Work, class OtherCode>
guard_end run_guarded(const char* name, Work&& work, OtherCode&& other_code,
                      guard_failure* failure) {
    errno = 0;
    try {
        work();
        return guard_end::success;
    } catch (int code) {
        failure->code = code;
        std::snprintf(failure->line, sizeof failure->line, "Leaving %s - Error: %s (%d)", name,
                      IPL_GetErrorString(code), code);
        return guard_end::code;
    } catch (...) {
        failure->code = other_code();
        std::snprintf(failure->line, sizeof failure->line, "Leaving %s - Win32 Error: %ld", name,
                      failure->code);
        return guard_end::other;
    }
}

} // namespace kw

#endif
