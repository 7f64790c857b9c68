// File access of the settings store: regular files only, locks waited for a bounded time, new
// text only ever in files created for it, and saves that are never half done.  The promises
// and what they stand against: docs/settings-files.md.
#include "prop_io.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Opened without waiting for a writer or a carrier, and never as a controlling terminal.
const int careful = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

thread_local std::string reason;

void fail(int error) {
    reason = std::strerror(error);
    errno = error;
}

void fail(const char* text, int error) {
    reason = text;
    errno = error;
}

const char not_regular[] = "not a regular file";

long long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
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
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Files of the kernel's own (process and device tables, tracing) are regular files that hold
// no settings, and writing some of them changes the system.
bool on_real_file_system(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return true;
    switch (static_cast<std::uint32_t>(fs.f_type)) {
    case 0x9fa0u:     // proc
    case 0x62656572u: // sysfs
    case 0x64626720u: // debugfs
    case 0x74726163u: // tracefs
    case 0x73636673u: // securityfs
    case 0x27e0ebu:   // cgroup
    case 0x63677270u: // cgroup2
    case 0x62656570u: // configfs
    case 0xde5e81e4u: // efivarfs
    case 0xcafe4a11u: // bpf
        return false;
    default: return true;
    }
}

std::string folder_of(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

std::string name_of(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

void sync_folder(const std::string& target) {
    const int fd = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a file looked at again is another one or has been written since.
bool changed(const struct stat& now, const struct stat& before) {
    return !same_file(now, before) || now.st_size != before.st_size ||
           now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

// New files beside `target` are named "<name>.tmp." and eight hexadecimal digits (or
// ".kwprop.tmp." and the digits where the name would be too long).
std::string temporary_prefix(const std::string& target) {
    const std::string name = name_of(target);
    return name.size() + 13 <= NAME_MAX ? name + ".tmp." : std::string(".kwprop.tmp.");
}

bool is_temporary_name(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) ||
            std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// A file beside `target` under a name of its own, created exclusively (never one that was
// there: a name taken, or planted, is passed over) with `mode` from its first byte, and locked
// while it is in use, so that no later save takes it for one left by a killed save.
int create_temporary(const std::string& target, mode_t mode, std::string& name) {
    static unsigned counter = 0;
    const std::string base = folder_of(target) + "/" + temporary_prefix(target);
    for (int attempt = 0; attempt < 64; ++attempt) {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        const unsigned mixed = (static_cast<unsigned>(t.tv_nsec) * 2654435761u) ^
                               (static_cast<unsigned>(getpid()) << 16) ^ (++counter * 40503u);
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", mixed);
        name = base + digits;
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Removes what killed saves of `target`, and killed copies of it to "<target>.bak", left
// beside it: files of this user under their temporary names that no save or copy holds
// locked.  Called with the file's exclusive lock held.
void remove_stale_temporaries(const std::string& target) {
    const std::string folder = folder_of(target), prefix = temporary_prefix(target),
                      copy_prefix = temporary_prefix(target + ".bak");
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    // readdir64: on the 32-bit target, plain readdir fails on 64-bit directory offsets.
    while (dirent64* entry = readdir64(dir)) {
        if (!is_temporary_name(entry->d_name, prefix) &&
            !is_temporary_name(entry->d_name, copy_prefix))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | careful);
        if (fd < 0) continue;
        struct stat own, named;
        if (fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && own.st_uid == geteuid() &&
            own.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && same_file(own, named))
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
}

// The names of the extended attributes of `fd`, each ended by a zero byte; false when they
// cannot be listed (none on a file system without them).
bool attribute_names(int fd, std::vector<char>& names) {
    names.clear();
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        names.resize(static_cast<std::size_t>(size));
        if (size == 0) return true;
        const ssize_t listed = flistxattr(fd, names.data(), names.size());
        if (listed >= 0) {
            names.resize(static_cast<std::size_t>(listed));
            return true;
        }
        if (errno != ERANGE) return false; // ERANGE: one was added since; listed again
    }
}

bool named_in(const std::vector<char>& names, const char* name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1)
        if (std::strcmp(&names[at], name) == 0) return true;
    return false;
}

// Removes from `to` every extended attribute that `from` lacks: what a new file took from its
// folder (a default access list becomes its access list, whose entries the final mode would
// switch on).  False when one cannot be removed.
bool drop_inherited_attributes(int from, int to) {
    std::vector<char> names, inherited;
    if (!attribute_names(from, names) || !attribute_names(to, inherited)) return false;
    for (std::size_t at = 0; at < inherited.size(); at += std::strlen(&inherited[at]) + 1)
        if (!named_in(names, &inherited[at]) && fremovexattr(to, &inherited[at]) != 0 &&
            errno != ENODATA)
            return false;
    return true;
}

// The extended attributes of `from` (POSIX access lists among them) onto `to`; false when one
// cannot be set.
bool copy_extended_attributes(int from, int to) {
    std::vector<char> names;
    if (!attribute_names(from, names)) return false;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = &names[at];
        at += std::strlen(name) + 1;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) return false;
        value.resize(static_cast<std::size_t>(length) + 1);
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

// Gives `to` everything that `cp -a` keeps of `from` but its times, and nothing more: first
// what `to` inherited and `from` lacks goes (also where the rest cannot be kept), then owner
// and group, extended attributes and access lists, then the mode (last, so that the access
// list's mask agrees and no set-user-ID bit is lost to the change of owner).  False when one
// of them cannot be kept.
bool take_over_attributes(int to, int from, const struct stat& old) {
    struct stat own;
    if (fstat(to, &own) != 0 || !drop_inherited_attributes(from, to)) return false;
    if ((own.st_uid != old.st_uid || own.st_gid != old.st_gid) &&
        fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    return copy_extended_attributes(from, to) && fchmod(to, old.st_mode & 07777) == 0;
}

// A comment that brings `text` to `length` bytes: the format's "#" lines and empty lines are
// skipped by every reader, so the file reads as `text` alone.
std::string padded(const char* text, std::size_t size, std::size_t length) {
    std::string out(text, size);
    if (length <= size) return out;
    std::size_t room = length - size;
    if (size > 0 && text[size - 1] != '\n') {
        out += '\n';
        --room;
    }
    if (room == 0) return out;
    if (room == 1) return out + '\n';
    out += '#';
    out.append(room - 2, ' ');
    out += '\n';
    return out;
}

bool replace_content(int fd, const std::string& text, std::size_t keep) {
    if (lseek(fd, 0, SEEK_SET) != 0 || !write_all(fd, text.data(), text.size()) || fsync(fd) != 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (st.st_size == static_cast<off_t>(keep)) return true;
    return ftruncate(fd, static_cast<off_t>(keep)) == 0 && fsync(fd) == 0;
}

} // namespace

const char* prop_io_reason() {
    return reason.c_str();
}

bool prop_resolve(const char* path, std::string& target) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            target = current;
            return true;
        }
        const std::string folder = folder_of(current);
        struct stat dir;
        if (stat(folder.c_str(), &dir) != 0) {
            fail(errno);
            return false;
        }
        if ((dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 && link.st_uid != geteuid() &&
            link.st_uid != dir.st_uid) {
            fail("a link of another user in a folder that others may write; not followed", EACCES);
            return false;
        }
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = readlink(current.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
            fail(length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string to(text.data(), static_cast<std::size_t>(length));
        current = !to.empty() && to[0] == '/' ? to : folder + "/" + to;
    }
    fail(ELOOP);
    return false;
}

prop_locked_file::~prop_locked_file() {
    release();
}

void prop_locked_file::release() {
    if (fd_ >= 0) close(fd_); // the lock goes with the last descriptor of the opening
    fd_ = -1;
}

bool prop_locked_file::open(const char* path, bool exclusive) {
    release();
    absent_ = false;
    exclusive_ = exclusive;
    readable_ = true;
    if (path == nullptr || path[0] == '\0') {
        fail(ENOENT);
        return false;
    }
    if (!prop_resolve(path, target_)) return false;
    // The wait ends PROP_LOCK_WAIT_MS after the file last changed: savers that take turns
    // change it with each save, a holder that keeps the lock without saving does not.
    // And it never lasts longer than twelve times that in all, however often the file changes.
    long long deadline = now_ms() + PROP_LOCK_WAIT_MS;
    const long long last_chance = now_ms() + 12LL * PROP_LOCK_WAIT_MS;
    struct stat last {};
    for (;;) {
        if (now_ms() >= last_chance) {
            fail("locked by another process", EWOULDBLOCK);
            return false;
        }
        // Asked of the name before it is opened: opening a device can do something.
        struct stat named;
        if (lstat(target_.c_str(), &named) != 0) {
            absent_ = errno == ENOENT;
            fail(errno);
            return false;
        }
        if (!S_ISREG(named.st_mode)) {
            fail(not_regular, EINVAL);
            return false;
        }
        // Asked again on every round: the file opened now may be another one than before.
        readable_ = true;
        int fd = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | careful);
        if (fd < 0 && errno == EACCES && exclusive) {
            fd = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | careful);
            if (fd >= 0) readable_ = false;
        }
        if (fd < 0) {
            if (errno == ENOENT) continue; // renamed away since: asked again
            if (errno == ELOOP)
                fail(not_regular, EINVAL); // a link put in the file's place since
            else
                fail(errno);
            return false;
        }
        struct stat own;
        if (fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || !on_real_file_system(fd)) {
            close(fd);
            fail(not_regular, EINVAL);
            return false;
        }
        clear_nonblocking(fd);
        const int kind = exclusive ? LOCK_EX : LOCK_SH;
        bool locked = true;
        while (flock(fd, kind | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) break; // a file system without locks: read and saved as is
            struct stat seen;
            if (lstat(target_.c_str(), &seen) == 0 && changed(seen, last)) {
                deadline = now_ms() + PROP_LOCK_WAIT_MS;
                last = seen;
            }
            if (now_ms() >= deadline || now_ms() >= last_chance) {
                locked = false;
                break;
            }
            usleep(2000);
        }
        if (!locked) {
            close(fd);
            fail("locked by another process", EWOULDBLOCK);
            return false;
        }
        // A saver that held the lock may have renamed a new file over the name: that one is
        // the settings file now.
        if (lstat(target_.c_str(), &named) != 0 || !same_file(named, own)) {
            close(fd);
            continue;
        }
        fd_ = fd;
        return true;
    }
}

std::FILE* prop_locked_file::stream() {
    if (fd_ < 0 || !readable_) {
        fail(fd_ < 0 ? EBADF : EACCES);
        return nullptr;
    }
    const int copy = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0 || lseek(copy, 0, SEEK_SET) != 0) {
        fail(errno);
        if (copy >= 0) close(copy);
        return nullptr;
    }
    std::FILE* in = fdopen(copy, "r");
    if (in == nullptr) {
        fail(errno);
        close(copy);
    }
    return in;
}

bool prop_locked_file::content(std::string& text) {
    text.clear();
    if (fd_ < 0 || !readable_) {
        fail(fd_ < 0 ? EBADF : EACCES);
        return false;
    }
    char block[16384];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd_, block, sizeof block, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(errno);
            return false;
        }
        if (n == 0) return true;
        text.append(block, static_cast<std::size_t>(n));
        at += n;
    }
}

int prop_locked_file::save(const char* text, std::size_t size) {
    if (!exclusive_ || (fd_ < 0 && !absent_)) {
        fail(EBADF);
        return -1;
    }
    if (absent_) return create(text, size);
    struct stat old;
    if (fstat(fd_, &old) != 0) {
        fail(errno);
        return -1;
    }
    if (access(target_.c_str(), W_OK) != 0) {
        fail(errno);
        return -1;
    }
    remove_stale_temporaries(target_);
    int result = 1;
    // A rename would split a second hard link from the file: such a file is written in place.
    if (old.st_nlink == 1) result = save_by_rename(old, text, size);
    if (result == 1) result = save_in_place(text, size);
    return result == 0 ? 0 : -1;
}

// The new text in a new file of its own, given the old file's attributes, then renamed over
// it.  The new file stays locked and becomes the one this object holds.
int prop_locked_file::save_by_rename(const struct stat& old, const char* text, std::size_t size) {
    std::string temp;
    const int fd = create_temporary(target_, 0600, temp);
    if (fd < 0) return 1;
    int result = 0, error = 0;
    if (!take_over_attributes(fd, fd_, old)) {
        result = 1; // the save in place keeps them
    } else if (!write_all(fd, text, size) || fsync(fd) != 0) {
        result = -1;
        error = errno;
    } else if (std::rename(temp.c_str(), target_.c_str()) != 0) {
        result = 1; // a bind mount, a sticky folder, a rename refused
    }
    if (result != 0) {
        unlink(temp.c_str());
        close(fd);
        if (result < 0) fail(error);
        return result;
    }
    sync_folder(target_);
    close(fd_);
    fd_ = fd;
    readable_ = true;
    return 0;
}

// The file itself overwritten: the new text padded with a comment to the old length in one
// write, synced, then cut to its own length and synced, so that a process killed at any call
// leaves the old text or the new one (with or without the comment).  On failure every byte of
// the old text goes back.
int prop_locked_file::save_in_place(const char* text, std::size_t size) {
    std::string before;
    if (!content(before)) return -1; // what could not be read could not be put back
    const int fd = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | careful);
    if (fd < 0) {
        fail(errno);
        return -1;
    }
    struct stat own, held;
    if (fstat(fd, &own) != 0 || fstat(fd_, &held) != 0 || !same_file(own, held)) {
        close(fd);
        fail(not_regular, EINVAL);
        return -1;
    }
    clear_nonblocking(fd);
    const bool ok = replace_content(fd, padded(text, size, before.size()), size);
    if (!ok) {
        const int error = errno;
        replace_content(fd, before, before.size());
        fail(error);
    }
    close(fd);
    return ok ? 0 : -1;
}

// A file where there was none: written whole under a name of its own, then linked under the
// settings name only if that is still free (another process may have created it meanwhile:
// EEXIST, and nothing of it is touched).
int prop_locked_file::create(const char* text, std::size_t size) {
    std::string temp;
    const int fd = create_temporary(target_, 0666, temp); // the mode the umask allows
    if (fd < 0) {
        fail(errno);
        return -1;
    }
    if (!write_all(fd, text, size) || fsync(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        close(fd);
        fail(error);
        return -1;
    }
    bool linked = link(temp.c_str(), target_.c_str()) == 0;
    // A file system without hard links: renamed into place, but again never over a file.
    const bool renamed =
        !linked && (errno == EPERM || errno == EOPNOTSUPP) &&
        renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0;
    if (!linked && !renamed) {
        const int error = errno;
        unlink(temp.c_str());
        close(fd);
        fail(error);
        return -1;
    }
    if (linked) unlink(temp.c_str());
    sync_folder(target_);
    fd_ = fd;
    absent_ = false;
    readable_ = true;
    return 0;
}

bool prop_locked_file::copy_to(const std::string& copy) {
    std::string text;
    struct stat old;
    if (!content(text) || fstat(fd_, &old) != 0) return false;
    std::string temp;
    const int fd = create_temporary(copy, 0600, temp);
    if (fd < 0) {
        fail(errno);
        return false;
    }
    bool ok = take_over_attributes(fd, fd_, old);
    if (!ok && geteuid() != 0) {
        // Another user's file copied by its reader: the copy is the reader's, no wider open.
        ok = fchmod(fd, old.st_mode & 0700) == 0;
    }
    ok = ok && write_all(fd, text.data(), text.size()) && fsync(fd) == 0 &&
         std::rename(temp.c_str(), copy.c_str()) == 0;
    if (!ok) {
        fail(errno);
        unlink(temp.c_str());
    }
    close(fd);
    if (ok) sync_folder(copy);
    return ok;
}

std::FILE* prop_open_regular(const char* path, const char* mode) {
    std::string target;
    struct stat st;
    if (path == nullptr || !prop_resolve(path, target)) return nullptr;
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | careful);
    if (fd < 0) return nullptr;
    // Checked again on what was opened: the name may have changed in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !on_real_file_system(fd)) {
        close(fd);
        return nullptr;
    }
    clear_nonblocking(fd);
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) close(fd);
    return stream;
}

int prop_save_text(const char* path, const char* text, std::size_t size) {
    // A file created by another process between the look and the creation is saved over.
    for (int attempt = 0; attempt < 16; ++attempt) {
        prop_locked_file file;
        if (!file.open(path, true) && !file.absent()) return -1;
        const bool creating = file.absent();
        if (file.save(text, size) == 0) return 0;
        if (!creating || (errno != EEXIST && errno != ENOENT)) return -1;
    }
    return -1;
}
