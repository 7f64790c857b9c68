// The test program's own definitions of the C library calls that the device makes (snprintf,
// syslog, fopen, the heap): they take precedence over the C library's for every call in the
// process, record or redirect what the tests look at, and hand everything else on.
#undef _FILE_OFFSET_BITS // fopen and fopen64 are both defined here, under their own names
#include "seams.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <syslog.h>

namespace {

char exit_trace[256];
std::vector<kw_test::log_line> log_lines;
std::string modules_conf = "modules.conf";

int allocation_budget = -1;
bool refused = false;

const char* opened_path(const char* path) {
    if (path != nullptr && std::strcmp(path, "/etc/modules.conf") == 0) return modules_conf.c_str();
    return path;
}

template <class Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace kw_test {

std::string last_exit_trace() {
    return exit_trace;
}
void clear_exit_trace() {
    exit_trace[0] = '\0';
}

const std::vector<log_line>& syslog_lines() {
    return log_lines;
}
void clear_syslog() {
    log_lines.clear();
}

void set_modules_conf(const std::string& path) {
    modules_conf = path;
}

#if defined(__SANITIZE_ADDRESS__)
bool can_fail_allocations() {
    return false;
}
#else
bool can_fail_allocations() {
    return true;
}
#endif
void fail_allocations_after(int budget) {
    refused = false;
    allocation_budget = budget;
}
void allocations_unlimited() {
    allocation_budget = -1;
}
bool allocation_refused() {
    return refused;
}

} // namespace kw_test

extern "C" {

// The device composes its exit traces with snprintf and writes them nowhere.
int snprintf(char* __restrict text, size_t size, const char* __restrict format, ...) __THROW {
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(text, size, format, args);
    va_end(args);
    if (text != nullptr && size > 0 && std::strncmp(format, "Leaving ", 8) == 0) {
        std::strncpy(exit_trace, text, sizeof exit_trace - 1);
        exit_trace[sizeof exit_trace - 1] = '\0';
    }
    return length;
}

void syslog(int priority, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_lines.push_back({priority, text});
}

FILE* fopen(const char* __restrict path, const char* __restrict mode) {
    static auto next = next_definition<FILE* (*)(const char*, const char*)>("fopen");
    return next(opened_path(path), mode);
}

FILE* fopen64(const char* __restrict path, const char* __restrict mode) {
    static auto next = next_definition<FILE* (*)(const char*, const char*)>("fopen64");
    return next(opened_path(path), mode);
}

#if !defined(__SANITIZE_ADDRESS__)
// The C library's allocator under its own names, which stay when malloc is replaced.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

static bool allocation_allowed() {
    if (allocation_budget < 0) return true;
    if (allocation_budget == 0) {
        refused = true;
        return false;
    }
    --allocation_budget;
    return true;
}

void* malloc(size_t size) __THROW {
    return allocation_allowed() ? __libc_malloc(size) : nullptr;
}
void* calloc(size_t count, size_t size) __THROW {
    return allocation_allowed() ? __libc_calloc(count, size) : nullptr;
}
void* realloc(void* block, size_t size) __THROW {
    return allocation_allowed() ? __libc_realloc(block, size) : nullptr;
}
#endif
}
