// Settings file of the property store: a header, then one block per section of "name=value"
// lines.  Saving replaces the file as a whole, so that a failure never leaves it half written.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "prop_store.h"

namespace {

size_t plain_write(const void* data, size_t size, FILE* stream) {
    return std::fwrite(data, 1, size, stream);
}

const char header[] = "## KALDERO - zqProp file\n"
                      "## " __DATE__ " " __TIME__ "\n";

// Output that remembers whether every byte got through.
struct sink {
    FILE* stream;
    bool ok;

    void put(const char* data, size_t size) {
        if (ok && prop_file_write(data, size, stream) != size) ok = false;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
};

// One key line: name "=" value text, or name "=" alone for a missing value.
void put_key(sink& out, const char* name, const char* value) {
    out.put(name);
    out.put("=");
    if (value != nullptr) out.put(value);
    out.put("\n");
}

void put_property(sink& out, int list, int index, const char* name, const char* value) {
    if (value == nullptr) return put_key(out, name, nullptr);
    char text[512]; // room for any double with three decimals
    int type = check_data_type(list, index);
    if (type == 'i' || type == 'x') {
        int number = 0;
        if (prop_get_iprop(list, index, PROP_VALUE, &number) != 0)
            return put_key(out, name, nullptr);
        if (type == 'i')
            std::snprintf(text, sizeof text, "%d", number);
        else
            std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(number));
        return put_key(out, name, text);
    }
    if (type == 'd') {
        double number = 0.0;
        prop_get_fprop(list, index, PROP_VALUE, &number);
        std::snprintf(text, sizeof text, "%.3f", number);
        return put_key(out, name, text);
    }
    put_key(out, name, value);
}

// Writes the whole text; false when any byte could not be written.
bool write_list(prop_list_entry& entry, int list, FILE* stream, int count, char** section_names,
                int section_count) {
    sink out{stream, true};
    out.put(header, sizeof header - 1);
    if (count > entry.capacity) count = entry.capacity;
    for (int path = 0; path < section_count && section_names != nullptr; ++path) {
        const char* section = section_names[path];
        if (section == nullptr) continue;
        out.put("\n[");
        out.put(section);
        out.put("]\n");
        for (int index = 0; index < count; ++index) {
            const char* const* slot = entry.records[index].slot;
            if (slot[PROP_SECTION] == nullptr || slot[PROP_NAME] == nullptr) continue;
            if (std::strcmp(slot[PROP_SECTION], section) != 0) continue;
            put_property(out, list, index, slot[PROP_NAME], slot[PROP_VALUE]);
        }
    }
    return out.ok;
}

// Where the settings text really lives: a symbolic link is replaced at its target, not
// by a plain file.
char* resolve_target(const char* path) {
    struct stat link;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(path, nullptr);
        if (real != nullptr) return real;
    }
    return strdup(path);
}

// Opens the file in the folder of `target` that a save writes before it renames it over the
// target; its name is left in `temp` (malloc'ed).  The name is the target's own with ".tmp", or,
// where that would make it longer than a file name may be, a short name of its own in the same
// folder.  The name is fixed, so a save cut short by a crash or a power loss leaves at most one
// stale file, which the next save takes over; a link planted under that name is not followed.
int open_beside(const char* target, char** temp) {
    const char* slash = std::strrchr(target, '/');
    const int folder = slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
    const bool own_name = std::strlen(target + folder) + 4 <= NAME_MAX;
    size_t size = std::strlen(target) + 16;
    *temp = static_cast<char*>(std::malloc(size));
    if (*temp == nullptr) return -1;
    if (own_name)
        std::snprintf(*temp, size, "%s.tmp", target);
    else
        std::snprintf(*temp, size, "%.*s.kwprop.tmp", folder, target);
    return open(*temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
}

void sync_folder(const char* target) {
    const char* slash = std::strrchr(target, '/');
    char* folder =
        slash == nullptr ? strdup(".") : strndup(target, slash == target ? 1 : slash - target);
    if (folder == nullptr) return;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    std::free(folder);
}

// Writes the list into a new file beside `target` and renames it over `target`.
int replace_file(prop_list_entry& entry, int list, const char* target) {
    // A settings file that may not be written stays as it is, as when it was written in place.
    if (access(target, F_OK) == 0 && access(target, W_OK) != 0) return -1;
    char* temp = nullptr;
    int fd = open_beside(target, &temp);
    if (fd < 0) {
        std::free(temp);
        return -1;
    }
    struct stat old;
    if (stat(target, &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);

    bool ok = false;
    FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        close(fd);
    } else {
        ok = write_list(entry, list, stream, entry.capacity, entry.section_names,
                        prop_last_path + 1);
        ok = std::fflush(stream) == 0 && ok && !std::ferror(stream);
        ok = fsync(fileno(stream)) == 0 && ok;
        ok = std::fclose(stream) == 0 && ok;
    }
    if (ok) ok = std::rename(temp, target) == 0;
    if (ok)
        sync_folder(target);
    else
        unlink(temp);
    std::free(temp);
    return ok ? 0 : -1;
}

} // namespace

extern "C" {

size_t (*prop_file_write)(const void* data, size_t size, FILE* stream) = plain_write;

int prop_write_to_file(int list, const char* path, int /*flags*/) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr || path == nullptr || path[0] == '\0') return -1;
    char* target = resolve_target(path);
    if (target == nullptr) return -1;
    int result = replace_file(*entry, list, target);
    std::free(target);
    return result;
}

int prop_read_from_file(int list, const char* path, int flags) {
    if (path == nullptr) return -1;
    FILE* stream = std::fopen(path, "r");
    if (stream == nullptr) return -1;
    int result = read_file(list, stream, flags);
    std::fclose(stream);
    return result;
}

int write_file(int list, FILE* stream, int count, char** section_names, int section_count) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr) return -1;
    if (stream != nullptr) write_list(*entry, list, stream, count, section_names, section_count);
    return 0;
}

int read_file(int list, FILE* stream, int flags) {
    if (stream == nullptr || prop_list_in_use(list) == nullptr) return -1;
    char line[256];
    int section = -1;
    int status = -1;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        char first = line[0];
        if (first == '#' || first == ' ' || first == '\t' || first == '\n') {
            status = 0;
            continue;
        }
        if (first == '[') {
            char* close = std::strchr(line + 1, ']');
            if (close != nullptr) *close = '\0';
            section = prop_make_new_path(list, line + 1);
            continue;
        }
        char* equals = std::strchr(line, '=');
        if (equals == nullptr) continue;
        *equals = '\0';
        char* value = equals + 1;
        size_t length = std::strlen(value);
        if (length > 0 && value[length - 1] == '\n') value[length - 1] = '\0';

        int index = prop_find_prop(list, line);
        if (index < 0) {
            if ((flags & 1) == 0) return -1;
            index = prop_make_new_prop(list, section, -1, line, flags);
            if (index < 0) return index;
        }
        prop_set_sprop(list, index, PROP_VALUE, value);
        int type = check_data_type(list, index);
        if (type == 'i' || type == 'x') {
            int number = 0;
            prop_get_iprop(list, index, PROP_VALUE, &number);
            status = prop_set_iprop(list, index, PROP_VALUE, prop_clamp_int(list, index, number));
        } else if (type == 'd') {
            double number = 0.0;
            prop_get_fprop(list, index, PROP_VALUE, &number);
            status =
                prop_set_fprop(list, index, PROP_VALUE, prop_clamp_double(list, index, number));
        } else {
            status = index;
        }
        if (status < 0) return status;
    }
    return status;
}

} // extern "C"
