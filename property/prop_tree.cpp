// Property store: the list table, sections, and typed properties held as texts.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "prop_store.h"

prop_list_entry prop_list_table[PROP_LIST_MAX];
int prop_count = 0;
int prop_last_path = -1;
int prop_cur_path = -1;

namespace {

bool table_ready = false;

bool valid_slot(int slot) {
    return slot >= 0 && slot < PROP_SLOTS;
}

// Integer text with automatic base (0x hexadecimal, 0 octal, else decimal).  Values beyond the
// 32-bit range are held at its ends, so that both targets read the same number.
int text_to_int(const char* text, int* value) {
    char* end = nullptr;
    long long number = std::strtoll(text, &end, 0);
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    *value = static_cast<int>(number);
    return end != text ? 0 : PROP_ERR_NOTFOUND;
}

// Whether the settings file can carry `value` on the key line of `name`: no line feed (it would
// end the line), and "name=value" no longer than the reader takes in one piece (its 256-byte
// line buffer; a line feed after that comes as an empty line of its own).
bool fits_key_line(const char* name, const char* value) {
    if (std::strchr(value, '\n') != nullptr) return false;
    const std::size_t name_length = name != nullptr ? std::strlen(name) : 0;
    return name_length + 1 + std::strlen(value) <= PROP_LINE_MAX;
}

// Releases the record-owned texts (slots 1 to 6) and forgets the section.
void release_record(PROP_RECORD* record) {
    for (int slot = PROP_NAME; slot < PROP_SLOTS; ++slot) {
        std::free(record->slot[slot]);
        record->slot[slot] = nullptr;
    }
    record->slot[PROP_SECTION] = nullptr;
}

// What the three setters share: -3 for a number in a slot that takes none, -6/-7 for a value
// that may not be written, -4 for no text.
int store_text(int list, int index, int slot, const char* text, bool number) {
    PROP_RECORD* record = prop_record(list, index);
    if (record == nullptr || !valid_slot(slot)) return PROP_ERR_NOTFOUND;
    if (number && slot != PROP_VALUE && slot != PROP_MAX && slot != PROP_MIN)
        return PROP_ERR_NUMSLOT;
    if (slot == PROP_VALUE) {
        int attribute = check_attribute(list, index);
        if (attribute == 0) return PROP_ERR_READONLY;
        if (attribute < 0) return PROP_ERR_ATTRIBUTE;
    }
    if (text == nullptr) return PROP_ERR_NOSECTION;
    return set_prop_str(record, slot, text);
}

} // namespace

prop_list_entry* prop_list_in_use(int list) {
    if (list < 0 || list >= PROP_LIST_MAX) return nullptr;
    prop_list_entry* entry = &prop_list_table[list];
    return entry->records != nullptr ? entry : nullptr;
}

PROP_RECORD* prop_record(int list, int index) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr || index < 0 || index >= entry->capacity) return nullptr;
    return &entry->records[index];
}

extern "C" {

int prop_make_new_prop_list(int capacity, int first_index) {
    if (capacity < 0) return PROP_ERR_NOTFOUND;
    if (!table_ready) {
        // Forgets, without releasing, whatever the table held: a new generation of lists.
        std::memset(prop_list_table, 0, sizeof prop_list_table);
        table_ready = true;
    }
    for (int list = 0; list < PROP_LIST_MAX; ++list) {
        prop_list_entry& entry = prop_list_table[list];
        if (entry.records != nullptr) continue;
        // At least one record, so that an empty list is still marked in use.
        void* records = std::calloc(capacity > 0 ? capacity : 1, sizeof(PROP_RECORD));
        if (records == nullptr) return PROP_ERR_NOMEM;
        entry.records = static_cast<PROP_RECORD*>(records);
        entry.capacity = capacity;
        entry.next_index = first_index;
        return list;
    }
    return PROP_ERR_NOTFOUND;
}

void prop_free_prop_list(int list) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry != nullptr) {
        // Every record, not only those below the next automatic index: explicit indexes may
        // lie anywhere below the capacity.
        for (int index = 0; index < entry->capacity; ++index)
            release_record(&entry->records[index]);
    }
    prop_count = 0;
    if (list >= 0 && list < PROP_LIST_MAX) {
        prop_list_entry& named = prop_list_table[list];
        if (prop_last_path >= 0) {
            for (int path = 0; path <= prop_last_path; ++path) {
                std::free(named.section_names[path]);
                named.section_names[path] = nullptr;
            }
            prop_last_path = -1;
            prop_cur_path = -1;
        }
        std::free(named.records);
        named.records = nullptr;
    }
    table_ready = false;
}

int prop_get_path(int list, const char* name) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr || name == nullptr) return PROP_ERR_NOTFOUND;
    for (int path = 0; path <= prop_last_path; ++path) {
        const char* section = entry->section_names[path];
        if (section != nullptr && std::strcmp(section, name) == 0) return path;
    }
    return PROP_ERR_NOTFOUND;
}

int prop_make_new_path(int list, const char* name) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr || name == nullptr) return PROP_ERR_NOTFOUND;
    int found = prop_get_path(list, name);
    if (found >= 0) return found;
    int path = prop_last_path + 1;
    if (path >= PROP_SECTION_MAX) return PROP_ERR_NOTFOUND;
    size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(std::calloc(size, 1));
    if (copy == nullptr) return PROP_ERR_NOMEM;
    std::memcpy(copy, name, size);
    entry->section_names[path] = copy;
    prop_last_path = path;
    return path;
}

int prop_make_new_prop(int list, int path, int index, const char* name, int /*flags*/) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr || name == nullptr) return PROP_ERR_NOTFOUND;
    if (prop_count >= entry->capacity) return PROP_ERR_FULL;
    int found = prop_find_prop(list, name);
    if (found >= 0) return found;
    if (path >= 0 && prop_last_path >= 0 && path > prop_last_path) return PROP_ERR_NOTFOUND;

    bool automatic = index == -1;
    if (automatic) index = entry->next_index;
    if (index < 0) return PROP_ERR_NOTFOUND;
    if (index >= entry->capacity) return PROP_ERR_FULL;
    if (automatic) ++entry->next_index;

    PROP_RECORD* record = &entry->records[index];
    release_record(record);
    int result = set_prop_str(record, PROP_NAME, name);
    if (result != 0) return result;

    if (prop_last_path < 0) {
        int root = prop_make_new_path(list, "ROOT");
        if (root < 0) return root;
        prop_cur_path = root;
    } else if (path >= 0) {
        prop_cur_path = path;
    }
    if (prop_cur_path < 0) return PROP_ERR_NOSECTION;
    record->slot[PROP_SECTION] = entry->section_names[prop_cur_path];
    ++prop_count;
    return index;
}

void prop_free_prop(int list, int index) {
    PROP_RECORD* record = prop_record(list, index);
    if (record != nullptr) release_record(record);
}

int prop_find_prop(int list, const char* name) {
    prop_list_entry* entry = prop_list_in_use(list);
    if (entry == nullptr || name == nullptr) return PROP_ERR_NOTFOUND;
    for (int index = 0; index < entry->capacity; ++index) {
        const char* own = entry->records[index].slot[PROP_NAME];
        if (own != nullptr && std::strcmp(own, name) == 0) return index;
    }
    return PROP_ERR_NOTFOUND;
}

int prop_get_iprop(int list, int index, int slot, int* value) {
    PROP_RECORD* record = prop_record(list, index);
    if (value == nullptr) return PROP_ERR_NOTFOUND;
    *value = 0;
    if (record == nullptr || !valid_slot(slot) || record->slot[slot] == nullptr)
        return PROP_ERR_NOTFOUND;
    return text_to_int(record->slot[slot], value);
}

int prop_get_fprop(int list, int index, int slot, double* value) {
    PROP_RECORD* record = prop_record(list, index);
    if (value == nullptr) return PROP_ERR_NOTFOUND;
    *value = 0.0;
    if (record == nullptr || !valid_slot(slot) || record->slot[slot] == nullptr)
        return PROP_ERR_NOTFOUND;
    *value = std::strtod(record->slot[slot], nullptr);
    return 0;
}

const char* prop_get_sprop(int list, int index, int slot) {
    PROP_RECORD* record = prop_record(list, index);
    if (record == nullptr || !valid_slot(slot)) return nullptr;
    return record->slot[slot];
}

int prop_set_iprop(int list, int index, int slot, int value) {
    char text[256];
    std::snprintf(text, sizeof text, "%d", value);
    return store_text(list, index, slot, text, true);
}

int prop_set_fprop(int list, int index, int slot, double value) {
    char text[256];
    std::snprintf(text, sizeof text, "%.15f", value);
    return store_text(list, index, slot, text, true);
}

int prop_set_sprop(int list, int index, int slot, const char* text) {
    return store_text(list, index, slot, text, false);
}

int set_prop_str(PROP_RECORD* record, int slot, const char* text) {
    if (record == nullptr || !valid_slot(slot)) return PROP_ERR_NOTFOUND;
    // The section slot points at the list's own name: only the store sets it.
    if (slot == PROP_SECTION) return PROP_ERR_NUMSLOT;
    if (text == nullptr) return PROP_ERR_NOSECTION;
    if (slot == PROP_VALUE && !fits_key_line(record->slot[PROP_NAME], text))
        return PROP_ERR_NOSECTION;
    // Copied before the old text goes, so that a slot may be set from its own text.
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::calloc(size, 1));
    if (copy != nullptr) std::memcpy(copy, text, size);
    std::free(record->slot[slot]);
    record->slot[slot] = copy;
    return copy != nullptr ? 0 : PROP_ERR_NOMEM;
}

int check_attribute(int list, int index) {
    PROP_RECORD* record = prop_record(list, index);
    if (record == nullptr) return -1;
    const char* attribute = record->slot[PROP_ATTRIBUTE];
    if (attribute == nullptr) return 1;
    if (std::strcmp(attribute, "ro") == 0) return 0;
    if (std::strcmp(attribute, "rw") == 0) return 1;
    return -1;
}

int check_data_type(int list, int index) {
    PROP_RECORD* record = prop_record(list, index);
    if (record == nullptr || record->slot[PROP_TYPE] == nullptr) return -1;
    switch (record->slot[PROP_TYPE][0]) {
    case 'i':
    case 'x':
    case 'd':
    case 's': return record->slot[PROP_TYPE][0];
    default: return -1;
    }
}

} // extern "C"

int prop_clamp_int(int list, int index, int value) {
    int bound = 0;
    if (prop_get_sprop(list, index, PROP_MIN) != nullptr) {
        prop_get_iprop(list, index, PROP_MIN, &bound);
        if (value < bound) return bound;
    }
    if (prop_get_sprop(list, index, PROP_MAX) != nullptr) {
        prop_get_iprop(list, index, PROP_MAX, &bound);
        if (value > bound) return bound;
    }
    return value;
}

double prop_clamp_double(int list, int index, double value) {
    // "nan" is no number: it counts as 0, as a text without digits does, and is then held in
    // the range like any other value.
    if (std::isnan(value)) value = 0.0;
    double bound = 0.0;
    if (prop_get_sprop(list, index, PROP_MIN) != nullptr) {
        prop_get_fprop(list, index, PROP_MIN, &bound);
        if (value < bound) return bound;
    }
    if (prop_get_sprop(list, index, PROP_MAX) != nullptr) {
        prop_get_fprop(list, index, PROP_MAX, &bound);
        if (value > bound) return bound;
    }
    return value;
}
