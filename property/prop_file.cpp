// Settings file of the property store: a header, then one block per section of "name=value"
// lines.  Saving hands the whole text to prop_save_text, so that a failure never leaves the
// file half written.
#include <cstring>
#include <new>
#include <string>

#include "prop_io.h"
#include "prop_store.h"

namespace {

const char header[] = "## KALDERO - zqProp file\n"
                      "## " __DATE__ " " __TIME__ "\n";

// One key line: name "=" value text, or name "=" alone for a missing value.
void put_key(std::string& out, const char* name, const char* value) {
    out.append(name);
    out.append("=");
    if (value != nullptr) out.append(value);
    out.append("\n");
}

void put_property(std::string& out, int list, int index, const char* name, const char* value) {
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

// The whole text of the sections named, with their properties below `count`.  It is made in
// memory and written in one piece, so that a save either writes all of it or fails.
std::string list_text(prop_list_entry& entry, int list, int count, char** section_names,
                      int section_count) {
    std::string out;
    out.append(header, sizeof header - 1);
    if (count > entry.capacity) count = entry.capacity;
    for (int path = 0; path < section_count && section_names != nullptr; ++path) {
        const char* section = section_names[path];
        if (section == nullptr) continue;
        out.append("\n[");
        out.append(section);
        out.append("]\n");
        for (int index = 0; index < count; ++index) {
            const char* const* slot = entry.records[index].slot;
            if (slot[PROP_SECTION] == nullptr || slot[PROP_NAME] == nullptr) continue;
            if (std::strcmp(slot[PROP_SECTION], section) != 0) continue;
            put_property(out, list, index, slot[PROP_NAME], slot[PROP_VALUE]);
        }
    }
    return out;
}

} // namespace

extern "C" {

int prop_write_to_file(int list, const char* path, int /*flags*/) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr || path == nullptr || path[0] == '\0') return -1;
    try {
        const std::string text =
            list_text(*entry, list, entry->capacity, entry->section_names, prop_last_path + 1);
        return prop_save_text(path, text.data(), text.size());
    } catch (const std::bad_alloc&) {
        return -1; // the store never throws: no memory for the text is a save that failed
    }
}

int prop_read_from_file(int list, const char* path, int flags) {
    if (path == nullptr) return -1;
    // Read under the shared lock: no save of this store is ever seen half done.
    prop_locked_file file;
    if (!file.open(path, false)) return -1;
    FILE* stream = file.stream();
    if (stream == nullptr) return -1;
    int result = read_file(list, stream, flags);
    std::fclose(stream);
    return result;
}

int write_file(int list, FILE* stream, int count, char** section_names, int section_count) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr) return -1;
    if (stream == nullptr) return 0;
    try {
        const std::string text = list_text(*entry, list, count, section_names, section_count);
        std::fwrite(text.data(), 1, text.size(), stream);
    } catch (const std::bad_alloc&) {} // errors of the stream are not looked at either
    return 0;
}

int read_file(int list, FILE* stream, int flags) {
    if (stream == nullptr || prop_list_in_use(list) == nullptr) return -1;
    char line[PROP_LINE_MAX + 1];
    int section = -1;
    int status = -1;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        // The rest of a line longer than the reader takes is skipped, whatever it holds: it
        // never reads as a line of its own.
        if (std::strchr(line, '\n') == nullptr)
            for (int c = 0; (c = std::fgetc(stream)) != EOF && c != '\n';) {}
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
            if ((flags & PROP_READ_NEW_KEYS) == 0) return -1;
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
