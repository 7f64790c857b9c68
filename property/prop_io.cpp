// File access of the settings store: regular files only, and saves that are never half done.
#include "prop_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opened without waiting for a writer or a carrier, and never as a controlling terminal.
const int careful = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// An old file larger than this is not held in memory to be put back after a failed save in
// place; a settings file is a few kilobytes.
const off_t restorable = 1 << 20;

bool is_regular(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Back to blocking reads and writes once the file is known to be a regular one.
void clear_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Waits for the other savers of the file; a file system without locks saves unlocked.
void lock(int fd) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
}

// Where the settings text really lives: a symbolic link is saved at its target, not replaced
// by a plain file.
std::string resolve_target(const char* path) {
    struct stat link;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(path, nullptr);
        if (real != nullptr) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

std::string folder_of(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

// The name beside `target` that a save writes before it renames it over `target`: the
// target's own with ".tmp", or a short name of its own in the same folder where that would
// be longer than a file name may be.  The name is fixed, so that a save cut short by a crash
// or a power loss leaves at most one stale file, which the next save takes over.
std::string temporary_name(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::size_t folder = slash == std::string::npos ? 0 : slash + 1;
    if (target.size() - folder + 4 <= NAME_MAX) return target + ".tmp";
    return target.substr(0, folder) + ".kwprop.tmp";
}

void sync_folder(const std::string& target) {
    const int fd = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

enum class outcome { saved, failed, other_route };

// The temporary file, opened and locked: the lock lets one saver at a time use the name.  A
// saver that waited may find that the one before it renamed the file away (it may even have
// been replaced and have no name left); it then opens the name again.  -1 when the name holds
// anything but a regular file of this user with one link (a planted link, FIFO or someone
// else's file is never written through).
int open_temporary(const std::string& temp) {
    for (;;) {
        const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | careful, 0666);
        if (fd < 0) return -1;
        if (!is_regular(fd)) {
            close(fd);
            return -1;
        }
        clear_nonblocking(fd);
        lock(fd);
        struct stat own, named;
        if (fstat(fd, &own) != 0 || lstat(temp.c_str(), &named) != 0 ||
            named.st_dev != own.st_dev || named.st_ino != own.st_ino) {
            close(fd);
            continue;
        }
        if (own.st_nlink > 1 || own.st_uid != geteuid()) {
            close(fd);
            return -1;
        }
        return fd;
    }
}

// Gives the new file the old one's owner, group and mode; false when the owner or group
// cannot be kept (the save in place keeps them).
bool take_over_attributes(int fd, const struct stat* old) {
    if (old == nullptr) return true;
    struct stat own;
    if (fstat(fd, &own) != 0) return false;
    if ((own.st_uid != old->st_uid || own.st_gid != old->st_gid) &&
        fchown(fd, old->st_uid, old->st_gid) != 0)
        return false;
    return fchmod(fd, old->st_mode & 07777) == 0;
}

// The new text into the temporary file, then renamed over the target.  The target is looked
// at under the lock, where no other saver renames over it (outside it, a file that a rename
// is replacing can show a link count of 0): a second hard link would be split from the file
// by a rename, so such a file is written in place.
outcome save_by_rename(const std::string& target, const char* text, std::size_t size) {
    const std::string temp = temporary_name(target);
    const int fd = open_temporary(temp);
    if (fd < 0) return outcome::other_route;
    struct stat old;
    const bool exists = lstat(target.c_str(), &old) == 0;
    outcome result = outcome::saved;
    if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1))
        result = outcome::other_route;
    else if (!take_over_attributes(fd, exists ? &old : nullptr))
        result = outcome::other_route;
    else if (ftruncate(fd, 0) != 0 || !write_all(fd, text, size) || fsync(fd) != 0)
        result = outcome::failed;
    else if (std::rename(temp.c_str(), target.c_str()) != 0)
        result = outcome::other_route; // a bind mount, a sticky folder, a rename refused
    // Removed while still locked: a saver waiting for the name then opens a fresh one.
    if (result != outcome::saved) unlink(temp.c_str());
    close(fd);
    if (result == outcome::saved) sync_folder(target);
    return result;
}

// The old content, to put back after a failed save in place; false when it cannot be read.
bool read_back(int fd, std::string& content) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size > restorable) return false;
    content.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = pread(fd, &content[got], content.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool replace_content(int fd, const char* text, std::size_t size) {
    return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, text, size) &&
           ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
}

// The plain way: the file itself opened for writing and overwritten, as the last resort.
outcome save_in_place(const std::string& target, const char* text, std::size_t size) {
    struct stat st;
    const bool exists = lstat(target.c_str(), &st) == 0;
    const int create = exists ? 0 : O_CREAT | O_EXCL;
    int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | create | careful, 0666);
    if (fd < 0 && exists) fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | careful);
    if (fd < 0) return outcome::failed;
    if (!is_regular(fd)) {
        close(fd);
        return outcome::failed;
    }
    clear_nonblocking(fd);
    lock(fd);
    std::string old;
    const bool restore = exists && read_back(fd, old);
    const bool ok = replace_content(fd, text, size);
    if (!ok && restore) replace_content(fd, old.data(), old.size());
    close(fd);
    return ok ? outcome::saved : outcome::failed;
}

} // namespace

std::FILE* prop_open_regular(const char* path, const char* mode) {
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const int fd = open(path, O_RDONLY | careful);
    if (fd < 0) return nullptr;
    // Checked again on what was opened: the name may have changed in between.
    if (!is_regular(fd)) {
        close(fd);
        return nullptr;
    }
    clear_nonblocking(fd);
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) close(fd);
    return stream;
}

int prop_save_text(const char* path, const char* text, std::size_t size) {
    const std::string target = resolve_target(path);
    struct stat old;
    const bool exists = lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return -1;
    if (exists && (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0)) return -1;
    const outcome renamed = save_by_rename(target, text, size);
    if (renamed != outcome::other_route) return renamed == outcome::saved ? 0 : -1;
    return save_in_place(target, text, size) == outcome::saved ? 0 : -1;
}
