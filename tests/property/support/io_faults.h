// Failing file calls for the tests: the test program defines write, fsync, rename and the
// other file calls below itself, so that the plug-in's calls reach these first; each passes to
// the C library's own call unless a test has armed it to fail.
#ifndef KW_TEST_IO_FAULTS_H
#define KW_TEST_IO_FAULTS_H

#include <cstddef>
#include <initializer_list>

namespace io_faults {

// From now on, writes to files (descriptors above 2) let `bytes` more bytes through, then one
// write fails with ENOSPC: a disk that fills up part-way (and has room again for what was
// there before).
void fail_writes_after(std::size_t bytes);
// The next fsync of a file fails with EIO.
void fail_next_fsync();
// Every rename fails with `error` (EBUSY: a file mounted on its own; EXDEV, EPERM ...).
void fail_renames(int error);
// The next opens of `path` fail, one with each of `errors` in turn (at most four); the
// others pass.  Opens of other paths are not affected.
void fail_opens(const char* path, std::initializer_list<int> errors);
// From now on the process kills itself (SIGKILL) at the `call`-th of the file calls caught
// here (write, fsync, ftruncate, lseek, pread, rename, link, unlink, flock, close), counted
// from 1, before making it: a save killed at any of its calls.
void kill_at_call(long call);
// The file calls caught since the last disarm().
long calls_made();
// Everything passes again.
void disarm();

// Disarms when the scope ends, also when an assertion leaves it early.
struct armed {
    armed() = default;
    armed(const armed&) = delete;
    armed& operator=(const armed&) = delete;
    ~armed() { disarm(); }
};

} // namespace io_faults

#endif
