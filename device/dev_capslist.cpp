// Capability lists: the 13 capabilities the device announces, the helpers that copy, merge,
// search and release lists of them, and the entry points that hand the device's list out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "dev_setting_rows.h"
#include "kw_device_caps.h"
#include "kw_ipl.h"

namespace {

// The capabilities the device announces, in the order of its list.  The ranges are fixed
// announcements; the settings list enforces its own ranges when a value is written.  A
// capability that reaches a setting announces the setting's default (kw_device_settings.h).
struct announced_cap {
    KW_DEVICE_CAP id;
    const char* name;
    int32_t min, max, step;
};

constexpr announced_cap announced_caps[] = {
    {DEV_CAP_SAMPLES_PER_PIXEL, "Samples per pixel", 1, 2147483647, 1},
    {DEV_CAP_BITS_PER_SAMPLE, "Bits per sample", 1, 16, 1},
    {DEV_CAP_LEFT, "Capture window x-position", 0, 640, 1},
    {DEV_CAP_TOP, "Capture window y-position", 0, 480, 1},
    {DEV_CAP_WIDTH, "Capture window width", 1, 640, 1},
    {DEV_CAP_HEIGHT, "Capture window height", 1, 480, 1}, // 5
    {DEV_CAP_TRIGGER_MODE, "Trigger mode", 0, 5, 1},
    {DEV_CAP_EXPOSE, "Expose time (usec)", 0, 1000000, 1},
    {DEV_CAP_GAIN, "Gain", 0, 255, 1},
    {DEV_CAP_QVGA, "QVGA mode", 0, 1, 1},
    {DEV_CAP_SWITCH, "Read Pelx switch", 0, 1, 1}, // 10
    {DEV_CAP_FLASH, "Pelx flash light", 0, 1, 1},
    {DEV_CAP_PITCH, "Capture image pitch", 1, 4096, 1},
};

// The default a capability announces: its setting's, or 0 (the switch, which is no setting).
constexpr int32_t announced_default(int id) {
    const int row = dev_setting_row_of_cap(id);
    return row != dev_no_row ? static_cast<int32_t>(dev_setting_rows[row].def) : 0;
}
static_assert(std::size(announced_caps) == 13, "the device announces 13 capabilities");

// What a range record of each kind holds: its size and, for the kinds that own arrays, where
// the count, the values array (of value_size bytes each) and the text array sit.  -1: none.
struct range_kind {
    std::size_t size;
    std::ptrdiff_t count_at, values_at;
    std::size_t value_size;
    std::ptrdiff_t texts_at;
};

constexpr range_kind range_kinds[] = {
    /* 0: not a kind */ {0, -1, -1, 0, -1},
    /* 1 */ {sizeof(DCTL_RANGE_I), -1, -1, 0, -1},
    /* 2 */ {sizeof(DCTL_RANGE_W), -1, -1, 0, -1},
    /* 3 */ {sizeof(DCTL_RANGE_B), -1, -1, 0, -1},
    /* 4 */
    {sizeof(DCTL_RANGE_L), offsetof(DCTL_RANGE_L, count), offsetof(DCTL_RANGE_L, values),
     sizeof(int32_t), -1},
    /* 5 */
    {sizeof(DCTL_RANGE_L), offsetof(DCTL_RANGE_L, count), offsetof(DCTL_RANGE_L, values),
     sizeof(int32_t), -1},
    /* 6 */
    {sizeof(DCTL_RANGE_D), offsetof(DCTL_RANGE_D, count), offsetof(DCTL_RANGE_D, values),
     sizeof(double), -1},
    /* 7 */
    {sizeof(DCTL_RANGE_EI), offsetof(DCTL_RANGE_EI, count), offsetof(DCTL_RANGE_EI, values),
     sizeof(int32_t), offsetof(DCTL_RANGE_EI, texts)},
    /* 8 */
    {sizeof(DCTL_RANGE_ED), offsetof(DCTL_RANGE_ED, count), offsetof(DCTL_RANGE_ED, values),
     sizeof(double), offsetof(DCTL_RANGE_ED, texts)},
    /* 9 */ {sizeof(DCTL_RANGE_V), -1, -1, 0, -1},
};

// A host may store any 32-bit number in a range_type field; it is read as the plain integer
// it is, so that a value beyond the enumeration is simply an unknown kind.
int kind_number(const DCTL_RANGETYPE& range_type) {
    int32_t kind;
    static_assert(sizeof range_type == sizeof kind, "range kinds are 32-bit");
    std::memcpy(&kind, &range_type, sizeof kind);
    return kind;
}

const range_kind* find_kind(int kind) {
    if (kind < 1 || kind >= static_cast<int>(std::size(range_kinds))) return nullptr;
    return &range_kinds[kind];
}

void* read_pointer(const void* record, std::ptrdiff_t at) {
    void* pointer;
    std::memcpy(&pointer, static_cast<const unsigned char*>(record) + at, sizeof pointer);
    return pointer;
}

void write_pointer(void* record, std::ptrdiff_t at, const void* pointer) {
    std::memcpy(static_cast<unsigned char*>(record) + at, &pointer, sizeof pointer);
}

int32_t read_count(const void* record, std::ptrdiff_t at) {
    int32_t count;
    std::memcpy(&count, static_cast<const unsigned char*>(record) + at, sizeof count);
    return count;
}

// A heap copy of `count` elements; null when there is nothing to copy or no memory.  A count
// whose byte size does not fit the address space counts as no memory.
void* copy_array(const void* values, int32_t count, std::size_t size, bool* failed) {
    if (values == nullptr || count <= 0) return nullptr;
    if (static_cast<std::size_t>(count) > SIZE_MAX / size) {
        *failed = true;
        return nullptr;
    }
    void* copy = std::malloc(static_cast<std::size_t>(count) * size);
    if (copy == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(copy, values, static_cast<std::size_t>(count) * size);
    return copy;
}

// CopyRange, also telling whether every text of an enumeration range made it into the copy.
void* copy_range(int kind_no, void* range, bool* complete) {
    const range_kind* kind = find_kind(kind_no);
    if (kind == nullptr || range == nullptr) return nullptr;
    void* copy = std::malloc(kind->size);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, range, kind->size);
    if (kind->values_at < 0) return copy;

    // The copy must not share the source's arrays, whatever happens below.
    write_pointer(copy, kind->values_at, nullptr);
    if (kind->texts_at >= 0) write_pointer(copy, kind->texts_at, nullptr);

    int32_t count = read_count(range, kind->count_at);
    bool failed = false;
    void* values =
        copy_array(read_pointer(range, kind->values_at), count, kind->value_size, &failed);
    char** texts = nullptr;
    if (!failed && kind->texts_at >= 0) {
        char** source = static_cast<char**>(read_pointer(range, kind->texts_at));
        if (source != nullptr && count > 0) {
            if (static_cast<std::size_t>(count) > SIZE_MAX / sizeof(char*))
                failed = true;
            else
                texts = static_cast<char**>(
                    std::calloc(static_cast<std::size_t>(count), sizeof(char*)));
            if (texts == nullptr) failed = true;
            for (int32_t i = 0; texts != nullptr && i < count; ++i) {
                texts[i] = CopyString(source[i]);
                if (texts[i] == nullptr && source[i] != nullptr) *complete = false;
            }
        }
    }
    if (failed) {
        std::free(values);
        std::free(texts);
        std::free(copy);
        return nullptr;
    }
    write_pointer(copy, kind->values_at, values);
    if (kind->texts_at >= 0) write_pointer(copy, kind->texts_at, texts);
    return copy;
}

// Deep copy of one entry into `target`; false when a name, description or range that the
// source holds could not be copied (the copy then holds null there).
bool copy_entry(const DSTR_PROPERTY_LIST& source, DSTR_PROPERTY_LIST* target) {
    bool complete = true;
    target->id = source.id;
    std::memcpy(&target->range_type, &source.range_type, sizeof target->range_type);
    target->name = CopyString(source.name);
    target->description = CopyString(source.description);
    target->range = copy_range(kind_number(source.range_type), source.range, &complete);
    return complete && (target->name != nullptr || source.name == nullptr) &&
           (target->description != nullptr || source.description == nullptr) &&
           (target->range != nullptr || source.range == nullptr);
}

} // namespace

char* CopyString(char* text) {
    if (text == nullptr) return nullptr;
    std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

void* CopyRange(DCTL_RANGETYPE range_type, void* range) {
    bool complete = true;
    return copy_range(kind_number(range_type), range, &complete);
}

namespace {

int free_range(int kind_no, void* range) {
    const range_kind* kind = find_kind(kind_no);
    if (kind == nullptr) return 0;
    if (range == nullptr) return 1;
    if (kind->values_at >= 0) {
        if (kind->texts_at >= 0) {
            char** texts = static_cast<char**>(read_pointer(range, kind->texts_at));
            int32_t count = read_count(range, kind->count_at);
            for (int32_t i = 0; texts != nullptr && i < count; ++i) std::free(texts[i]);
            std::free(texts);
        }
        std::free(read_pointer(range, kind->values_at));
    }
    std::free(range);
    return 1;
}

} // namespace

int FreeRange(DCTL_RANGETYPE range_type, void* range) {
    return free_range(kind_number(range_type), range);
}

int FreeList(DSTR_PROPERTY_LIST* list, long count) {
    if (list == nullptr) return 1;
    int result = 1;
    for (long i = 0; i < count; ++i) {
        std::free(list[i].name);
        std::free(list[i].description);
        if (free_range(kind_number(list[i].range_type), list[i].range) == 0) result = 0;
    }
    std::free(list);
    return result;
}

int FindInList(DSTR_PROPERTY_LIST* list, long count, long id) {
    if (list == nullptr) return 0;
    for (long i = 0; i < count; ++i)
        if (list[i].id == id) return 1;
    return 0;
}

int init_prop(DSTR_PROPERTY_LIST** list, long id, long* count, char* name, char* description,
              DCTL_RANGETYPE range_type, int min, int max, int step, int def) {
    if (list == nullptr || count == nullptr || *count < 0) return 0;
    // On a failed growth the caller keeps its array and count as they were.
    void* grown = std::realloc(*list, static_cast<std::size_t>(*count + 1) * sizeof **list);
    if (grown == nullptr) return 0;
    *list = static_cast<DSTR_PROPERTY_LIST*>(grown);
    DSTR_PROPERTY_LIST& entry = (*list)[*count];
    ++*count;

    entry.id = static_cast<int32_t>(id);
    entry.name = CopyString(name);
    entry.description = CopyString(description);
    std::memcpy(&entry.range_type, &range_type, sizeof range_type);
    DCTL_RANGE_I* range = static_cast<DCTL_RANGE_I*>(std::malloc(sizeof(DCTL_RANGE_I)));
    if (range != nullptr) *range = DCTL_RANGE_I{min, max, step, def};
    entry.range = range;
    return (entry.name != nullptr || name == nullptr) && range != nullptr ? 1 : 0;
}

int BuildListPrevious(DSTR_PROPERTY_LIST* previous, long previous_count, long, long* count,
                      DSTR_PROPERTY_LIST** list) {
    if (count == nullptr || list == nullptr) return 0;
    *list = nullptr;
    *count = 0;
    int result = 1;
    for (const announced_cap& cap : announced_caps) {
        if (FindInList(previous, previous_count, cap.id)) continue;
        if (init_prop(list, cap.id, count, const_cast<char*>(cap.name), nullptr, DCTL_RANGE_INT,
                      cap.min, cap.max, cap.step, announced_default(cap.id)) == 0)
            result = 0;
    }
    return result;
}

int BuildList(long handle, DSTR_PROPERTY_LIST* previous, long* count, DSTR_PROPERTY_LIST** list) {
    if (count == nullptr || list == nullptr) return 0;
    long previous_count = previous != nullptr && *count > 0 ? *count : 0;

    DSTR_PROPERTY_LIST* missing = nullptr;
    long missing_count = 0;
    int result = BuildListPrevious(previous, previous_count, handle, &missing_count, &missing);

    long total = previous_count + missing_count;
    DSTR_PROPERTY_LIST* merged = nullptr;
    if (total > 0)
        merged = static_cast<DSTR_PROPERTY_LIST*>(
            std::calloc(static_cast<std::size_t>(total), sizeof *merged));
    if (merged == nullptr) {
        // No array: report an empty list rather than a count that nothing backs.
        FreeList(missing, missing_count);
        *list = nullptr;
        *count = 0;
        return total > 0 ? 0 : result;
    }
    for (long i = 0; i < previous_count; ++i)
        if (!copy_entry(previous[i], &merged[i])) result = 0;
    // The new entries are already the caller's own copies: they move over, and only the
    // temporary array is released.
    if (missing_count > 0)
        std::memcpy(merged + previous_count, missing,
                    static_cast<std::size_t>(missing_count) * sizeof *merged);
    std::free(missing);

    *list = merged;
    *count = total;
    return result;
}

int DEV_GetCapsList(int handle) {
    kw_device__ = 1;
    return dev_guard("DEV_GetCapsList", [&] {
        dev_check_handle(handle);
        // DEV_Open releases a list left from before it; here the list being replaced goes.
        if (glob_dev.caps_list != nullptr) FreeList(glob_dev.caps_list, glob_dev.caps_count);
        glob_dev.caps_list = nullptr;
        glob_dev.caps_count = 0;

        DSTR_PROPERTY_LIST* list = nullptr;
        long count = 0;
        if (BuildListPrevious(nullptr, 0, handle, &count, &list) == 0) {
            // A list with holes would be handed out as if complete: give none instead.
            FreeList(list, count);
            dev_fail(DEV_ERR_MEMORY);
        }
        glob_dev.caps_list = list;
        glob_dev.caps_count = static_cast<int32_t>(count);
    });
}

int DEV_InquireCapsList(int handle, long key, long mode, long* id, char** name, char** description,
                        DCTL_RANGETYPE* range_type, void** range) {
    kw_device__ = 1;
    return dev_guard("DEV_InquireCapsList", [&] {
        dev_check_handle(handle);
        if (glob_dev.caps_list == nullptr) dev_fail(DEV_ERR_LIST);

        const DSTR_PROPERTY_LIST* entry = nullptr;
        switch (mode) {
        case DEV_CAPS_LIST_COUNT:
            if (range != nullptr) *range = &glob_dev.caps_count;
            return;
        case DEV_CAPS_LIST_BY_INDEX:
            if (key < 0 || key >= glob_dev.caps_count) dev_fail(DEV_ERR_RANGE);
            entry = &glob_dev.caps_list[key];
            break;
        case DEV_CAPS_LIST_BY_ID:
        case DEV_CAPS_LIST_BY_ID_ALT:
            for (int32_t i = 0; entry == nullptr && i < glob_dev.caps_count; ++i)
                if (glob_dev.caps_list[i].id == key) entry = &glob_dev.caps_list[i];
            if (entry == nullptr) dev_fail(DEV_ERR_RANGE);
            break;
        default: dev_fail(DEV_ERR_RANGE);
        }

        if (range_type != nullptr) *range_type = entry->range_type;
        if (range != nullptr) *range = entry->range;
        if (id != nullptr) *id = entry->id;
        if (name != nullptr) *name = entry->name;
        if (description != nullptr) *description = entry->description;
    });
}
