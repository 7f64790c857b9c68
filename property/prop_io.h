// File access of the settings store, also used by the device and by kwhost for the files they
// read: only regular files are read or written, nothing waits on a FIFO or a device or for
// longer than a stated time, and a save leaves the file either as it was or complete.  What
// each call promises against whom is in docs/settings-files.md.
#ifndef PROP_IO_H
#define PROP_IO_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// How long a read or a save waits for a lock that another process holds on the file: this long
// after the file last changed (savers taking turns change it at every save; a process that
// holds the lock and saves nothing does not), and twelve times this at most in all.
enum { PROP_LOCK_WAIT_MS = 5000 };

// Why the last call below failed, in this thread: the system's text for the error (strerror),
// "not a regular file", "locked by another process", or why a link was not followed.
const char* prop_io_reason();

// A settings file opened and locked: shared to read it, exclusive to change it.  The lock is
// flock on the file itself, so every reader and saver of this store (in any process) takes
// turns with the others; it is waited for as PROP_LOCK_WAIT_MS says.  Held until this goes.
class prop_locked_file {
public:
    prop_locked_file() = default;
    ~prop_locked_file();
    prop_locked_file(const prop_locked_file&) = delete;
    prop_locked_file& operator=(const prop_locked_file&) = delete;

    // Opens and locks the file at `path`.  A symbolic link is followed only where no other
    // user could have planted it (see prop_resolve).  False when it cannot: absent() tells a
    // file that does not exist (nothing is locked then), prop_io_reason() says why otherwise
    // (errno EWOULDBLOCK when the wait for the lock ended).
    bool open(const char* path, bool exclusive);
    bool absent() const { return absent_; }
    // The file the settings live in: `path` with its links followed.
    const std::string& target() const { return target_; }

    // A stream reading the file from its start; null when there is no memory.  The file stays
    // locked until this object goes, also when the stream is closed first.
    std::FILE* stream();
    // The whole content, any size; false with prop_io_reason() when it cannot be read.
    bool content(std::string& text);

    // Makes `text` the whole content of the file (exclusive lock only).  An absent file is
    // created, but only when no other process created it since: else -1 with errno EEXIST,
    // and the caller starts over (reads the file that is there now).  0 when saved; -1 with
    // prop_io_reason() otherwise, the file then as it was.
    int save(const char* text, std::size_t size);

    // A copy of the file at `copy` (the ".bak"), made as a save makes its new file and renamed
    // into place, with the file's mode, owner, group and extended attributes; false when it
    // cannot be made (nothing is left behind then).
    bool copy_to(const std::string& copy);

private:
    void release();
    // 0 saved, -1 failed (the file as it was), 1 to be saved the other way.
    int save_by_rename(const struct stat& old, const char* text, std::size_t size);
    int save_in_place(const char* text, std::size_t size);
    int create(const char* text, std::size_t size);

    int fd_ = -1;
    bool absent_ = false;
    bool exclusive_ = false;
    bool readable_ = true; // false: opened for writing only (a file of mode 0200)
    std::string target_;
};

// `path` with its symbolic links followed as far as they are safe to follow: a link in a folder
// that other users may write (group or others) is followed only when it belongs to the caller
// (effective user) or to the owner of that folder, as the kernel's fs.protected_symlinks rule
// does for sticky folders.  False with prop_io_reason() for a link not followed or a loop.
bool prop_resolve(const char* path, std::string& target);

// Opens `path` for reading when it names a regular file on a real file system (no /proc,
// /sys...), its links followed as prop_resolve allows.  Null when it cannot be opened or names
// anything else (a device, a FIFO, a folder); opening never blocks and never reads from such
// a file.  Takes no lock (the device's reference images).
std::FILE* prop_open_regular(const char* path, const char* mode);

// Makes `text` (`size` bytes) the whole content of the file at `path`, under the exclusive lock
// (prop_locked_file::save); a file created by another process meanwhile is saved over.  0, or
// -1 with prop_io_reason() when it could not be saved.
int prop_save_text(const char* path, const char* text, std::size_t size);

#endif
