// Interposed file calls: defined in the test program, they come before the C library's for
// every caller in the process, the plug-ins included, on every target.  Both the 32-bit and
// the 64-bit offset forms are defined (the plug-ins use the latter on the 32-bit target).
#undef _FILE_OFFSET_BITS
#include "io_faults.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The armed state is plain process-wide data without locking. A forked child gets its own copy, so
// what a test arms in the child leaves the parent's calls alone.
bool writes_armed = false;
std::size_t write_budget = 0;
bool fsync_armed = false;
int rename_error = 0;
long kill_call = 0;
// Counts up whether or not a kill is armed; kill_at_call and disarm both start it again from 0.
long calls = 0;
std::string open_path;
// A queue of fixed size: filled from the front, read at open_errors_taken while open_errors_left
// counts down.
int open_errors[4];
int open_errors_left = 0, open_errors_taken = 0;

// The error the open of `path` is armed to fail with, or 0.
int open_error(const char* path) {
    // The path is compared as text, so another spelling of the same file's path passes.
    if (open_errors_left == 0 || path == nullptr || open_path != path) return 0;
    --open_errors_left;
    return open_errors[open_errors_taken++];
}

// The mode argument of an open that creates.
mode_t open_mode(int flags, va_list& more) {
    // The mode may be read only when the caller passed one. O_TMPFILE is made of several bits, one
    // of them shared with O_DIRECTORY, so the whole mask is compared; testing for any bit would
    // take a plain directory open for a creating one.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(more, mode_t) : 0;
}

// One more file call; the process dies here when it is the one armed.
void count_call() {
    ++calls;
    // SIGKILL cannot be caught, so no handler, destructor or buffer flush runs. With 3 armed,
    // calls 1 and 2 are made and the third is not.
    if (kill_call > 0 && calls >= kill_call) raise(SIGKILL);
}

template <typename F>
F next_definition(const char* name) {
    // RTLD_NEXT searches the objects loaded after this one; looking the name up in the usual order
    // would find the definitions below and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using open_call = int (*)(const char*, int, ...);

// open and open64 alike: the armed error for the armed path, else the C library's call.
int checked_open(open_call real, const char* path, int flags, mode_t mode) {
    // Opens are not counted as file calls, so kill_at_call never stops at one.
    if (const int error = open_error(path)) {
        errno = error;
        return -1;
    }
    return real(path, flags, mode);
}

} // namespace

namespace io_faults {

void fail_writes_after(std::size_t bytes) {
    // One budget covers all descriptors above 2 together, not each file separately.
    write_budget = bytes;
    writes_armed = true;
}
void fail_next_fsync() {
    fsync_armed = true;
}
void fail_renames(int error) {
    rename_error = error;
}
void fail_opens(const char* path, std::initializer_list<int> errors) {
    open_path = path;
    // Arming again drops what was left of the former queue.
    open_errors_left = open_errors_taken = 0;
    for (int error : errors)
        if (open_errors_left < 4) open_errors[open_errors_left++] = error;
}
void kill_at_call(long call) {
    calls = 0;
    kill_call = call;
}
long calls_made() {
    return calls;
}
void disarm() {
    // The budget, path and stored errors may stay as they are: nothing reads them while their flag
    // or count is off.
    kill_call = 0;
    calls = 0;
    writes_armed = false;
    fsync_armed = false;
    rename_error = 0;
    open_errors_left = 0;
}

} // namespace io_faults

extern "C" {

int open(const char* path, int flags, ...) {
    // Looked up once, at the first call, and kept for the life of the process.
    static auto real = next_definition<open_call>("open");
    va_list more;
    va_start(more, flags);
    const mode_t mode = open_mode(flags, more);
    va_end(more);
    return checked_open(real, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static auto real = next_definition<open_call>("open64");
    va_list more;
    va_start(more, flags);
    const mode_t mode = open_mode(flags, more);
    va_end(more);
    return checked_open(real, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    static auto real = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
    // Standard input, output and error are neither counted nor failed, so test output does not
    // shift the call numbers or use up the budget.
    if (fd > 2) count_call();
    if (writes_armed && fd > 2) {
        // The fault disarms itself as it fires, so that writes which restore the old content can
        // succeed.
        if (write_budget == 0) {
            writes_armed = false;
            errno = ENOSPC;
            return -1;
        }
        // Gives a short write first. With a budget of 200, a write of 500 returns 200; the
        // caller's next write, for the other 300, fails with ENOSPC, and the one after that passes
        // whole.
        if (size > write_budget) size = write_budget;
        const ssize_t done = real(fd, data, size);
        if (done > 0) write_budget -= static_cast<std::size_t>(done);
        return done;
    }
    return real(fd, data, size);
}

int fsync(int fd) {
    static auto real = next_definition<int (*)(int)>("fsync");
    count_call();
    // The call is counted before this test, so a failing fsync has a call number too.
    if (fsync_armed && fd > 2) {
        fsync_armed = false;
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    static auto real = next_definition<int (*)(const char*, const char*)>("rename");
    count_call();
    // Unlike the write and fsync faults, this one stays armed until disarm() or a new
    // fail_renames().
    if (rename_error != 0) {
        errno = rename_error;
        return -1;
    }
    return real(from, to);
}

// This and the 64-bit form advance the same count, so a kill number does not depend on which of
// them the caller was built to use.
int ftruncate(int fd, off_t length) {
    static auto real = next_definition<int (*)(int, off_t)>("ftruncate");
    count_call();
    return real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
    static auto real = next_definition<int (*)(int, off64_t)>("ftruncate64");
    count_call();
    return real(fd, length);
}

off_t lseek(int fd, off_t offset, int whence) {
    static auto real = next_definition<off_t (*)(int, off_t, int)>("lseek");
    count_call();
    return real(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
    static auto real = next_definition<off64_t (*)(int, off64_t, int)>("lseek64");
    count_call();
    return real(fd, offset, whence);
}

ssize_t pread(int fd, void* data, size_t size, off_t at) {
    static auto real = next_definition<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    count_call();
    return real(fd, data, size, at);
}

ssize_t pread64(int fd, void* data, size_t size, off64_t at) {
    static auto real = next_definition<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    count_call();
    return real(fd, data, size, at);
}

int link(const char* from, const char* to) {
    static auto real = next_definition<int (*)(const char*, const char*)>("link");
    count_call();
    return real(from, to);
}

int unlink(const char* path) {
    static auto real = next_definition<int (*)(const char*)>("unlink");
    count_call();
    return real(path);
}

int flock(int fd, int operation) {
    static auto real = next_definition<int (*)(int, int)>("flock");
    count_call();
    return real(fd, operation);
}

int close(int fd) {
    static auto real = next_definition<int (*)(int)>("close");
    if (fd > 2) count_call();
    return real(fd);
}

} // extern "C"
