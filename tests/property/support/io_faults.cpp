// Interposed write, fsync and rename: defined in the test program, they come before the C
// library's for every caller in the process, the plug-ins included, on every target.
#include "io_faults.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool writes_armed = false;
std::size_t write_budget = 0;
bool fsync_armed = false;
int rename_error = 0;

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
void disarm() {
    writes_armed = false;
    fsync_armed = false;
    rename_error = 0;
}

} // namespace io_faults

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    static auto real = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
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
    if (fsync_armed && fd > 2) {
        fsync_armed = false;
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    static auto real = next_definition<int (*)(const char*, const char*)>("rename");
    if (rename_error != 0) {
        errno = rename_error;
        return -1;
    }
    return real(from, to);
}

} // extern "C"
