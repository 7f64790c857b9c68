// What the device tests see of the plug-in's calls into the C library, caught in the test
// program itself: the device's exit traces, its system log lines, the modules configuration
// it opens, and heap allocations made to fail on request.  The plug-in has no hooks of its own.
#ifndef KW_TEST_SEAMS_H
#define KW_TEST_SEAMS_H

#include <string>
#include <vector>

namespace kw_test {

// The exit trace ("Leaving ...") that a guarded entry point last composed since
// clear_exit_trace(); empty when none.
std::string last_exit_trace();
void clear_exit_trace();

// Every line written to the system log since clear_syslog(): priority and text.  Nothing
// reaches the real system log from a test program.
struct log_line {
    int priority;
    std::string text;
};
const std::vector<log_line>& syslog_lines();
void clear_syslog();

// Opening the system's modules configuration "/etc/modules.conf" opens `path` instead
// ("modules.conf" in the working folder until this is called).
void set_modules_conf(const std::string& path);

// Heap allocations (malloc, calloc, realloc): the next `budget` succeed, every later one fails
// until allocations_unlimited().  Not available under AddressSanitizer, whose allocator cannot
// be replaced: can_fail_allocations() says whether it is.
bool can_fail_allocations();
void fail_allocations_after(int budget);
void allocations_unlimited();
// True when an allocation was refused since the last fail_allocations_after().
bool allocation_refused();

} // namespace kw_test

#endif
