// The sample plug-in: five greetings and the version, each tracing its entry and its exit
// through the host's imaging library.
#include "kw_dummy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kw_guard.h"
#include "kw_ipl.h"
#include "kw_version.h"

namespace {

constexpr char VERSION[] = KW_VERSION;

enum class on_error { record, keep }; // whether a caught code is recorded in the library

// Runs `work` between the entry trace and one exit trace: the success line when it returns,
// the error line for a thrown code, the other-failure line (with errno) for anything else.
template <class Work>
int traced(const char* name, on_error errors, Work work) {
    char line[256];
    std::snprintf(line, sizeof line, "Entering %s", name);
    IPL_Trace(line);
    // The success line is part of the guarded work: a trace that fails is a failure too.
    kw::guard_failure failure;
    const kw::guard_end end = kw::run_guarded(
        name,
        [&] {
            work();
            std::snprintf(line, sizeof line, "Leaving %s - Success", name);
            IPL_Trace(line);
        },
        [] { return static_cast<long>(errno); }, &failure);
    if (end == kw::guard_end::success) return 1;
    IPL_Trace(failure.line);
    if (end == kw::guard_end::code && errors == on_error::record)
        IPL_SetErrorCode(static_cast<int>(failure.code));
    return 0;
}

// Copies text with its terminating zero into buffer; a buffer that cannot hold it (a null
// buffer holds nothing) is a size failure and stays untouched.
void copy_text(const char* text, char* buffer, unsigned int size) {
    size_t needed = std::strlen(text) + 1;
    if (buffer == nullptr || size < needed) throw static_cast<int>(DUMMY_ERR_SIZE);
    std::memcpy(buffer, text, needed);
}

int greet(const char* name, const char* greeting, char* buffer, unsigned int size) {
    return traced(name, on_error::record, [&] { copy_text(greeting, buffer, size); });
}

} // namespace

int DUMMY_Hello(char* buffer, unsigned int size) {
    return greet("DUMMY_Hello", "Hello from DUMMY_Hello", buffer, size);
}

int DUMMY_Hello1(char* buffer, unsigned int size) {
    return greet("DUMMY_Hello1", "Hello from DUMMY_Hello1", buffer, size);
}

int DUMMY_Hello2(char* buffer, unsigned int size) {
    return greet("DUMMY_Hello2", "Hello from DUMMY_Hello2", buffer, size);
}

int DUMMY_Hello3(char* buffer, unsigned int size) {
    return greet("DUMMY_Hello3", "Hello from DUMMY_Hello3", buffer, size);
}

int DUMMY_Hello4(char* buffer, unsigned int size) {
    return greet("DUMMY_Hello4", "Hello from DUMMY_Hello4", buffer, size);
}

// The version needs one byte more than the 11 it writes: hosts size their buffers for that.
// Its failures leave the imaging library's current code as it was.
int DUMMY_GetVersion(char* buffer, int size) {
    return traced("DUMMY_GetVersion", on_error::keep, [&] {
        if (size <= static_cast<int>(sizeof VERSION) || buffer == nullptr)
            throw static_cast<int>(DUMMY_ERR_SIZE);
        std::memcpy(buffer, VERSION, sizeof VERSION);
    });
}
