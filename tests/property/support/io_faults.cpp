// Interposed file calls: defined in the test program, they come before the C library's for
// every caller in the process, the plug-ins included, on every target.  Both the 32-bit and
// the 64-bit offset forms are defined (the plug-ins use the latter on the 32-bit target).
#undef _FILE_OFFSET_BITS
#include "io_faults.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool writes_armed = false;
std::size_t write_budget = 0;
bool fsync_armed = false;
int rename_error = 0;
long kill_call = 0;
long calls = 0;

// One more file call; the process dies here when it is the one armed.
void count_call() {
    ++calls;
    if (kill_call > 0 && calls >= kill_call) raise(SIGKILL);
}

template <typename F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace io_faults {

void fail_writes_after(std::size_t bytes) {
    write_budget = bytes;
    writes_armed = true;
}
void fail_next_fsync() {
    fsync_armed = true;
}
void fail_renames(int error) {
    rename_error = error;
}
void kill_at_call(long call) {
    calls = 0;
    kill_call = call;
}
long calls_made() {
    return calls;
}
void disarm() {
    kill_call = 0;
    calls = 0;
    writes_armed = false;
    fsync_armed = false;
    rename_error = 0;
}

} // namespace io_faults

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    static auto real = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd > 2) count_call();
    if (writes_armed && fd > 2) {
        if (write_budget == 0) {
            writes_armed = false;
            errno = ENOSPC;
            return -1;
        }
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
    if (rename_error != 0) {
        errno = rename_error;
        return -1;
    }
    return real(from, to);
}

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
