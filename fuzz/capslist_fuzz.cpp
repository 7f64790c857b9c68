// Fuzz target: the capability-list helpers.  A previous list of any length whose entries have
// any identifier, name, description and range of every kind (1 to 9, and unknown kinds) is
// merged with the device's capabilities by BuildList, the result is checked against the
// previous list and released with FreeList.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dev_state.h"
#include "fuzz_input.h"
#include "kw_device.h"

namespace {

const int32_t device_ids[] = {105, 104, 102, 103, 100, 101, 98, 144, 145, 146, 147, 148, 149};

// Element counts of the arrays that a range of kinds 4 to 8 holds: the count field says how
// many there are; a negative or zero count comes with or without an array.
int32_t array_count(reader& in, bool& with_array) {
    const uint8_t b = in.byte();
    with_array = (b & 0x80) == 0;
    const int32_t count = (b & 0x40) ? -static_cast<int32_t>(b & 7) : b & 7;
    if (count <= 0) return count;
    if (!with_array) return 0; // a positive count always has its array
    return count;
}

template <class T>
T* values_array(reader& in, int32_t count, bool with_array) {
    if (!with_array) return nullptr;
    const int32_t n = count > 0 ? count : 1;
    T* values = static_cast<T*>(std::calloc(n, sizeof(T)));
    for (int32_t i = 0; i < n; ++i) in.fill(&values[i], sizeof(T));
    return values;
}

char** texts_array(reader& in, int32_t count, bool with_array) {
    if (!with_array) return nullptr;
    const int32_t n = count > 0 ? count : 1;
    char** texts = static_cast<char**>(std::calloc(n, sizeof(char*)));
    for (int32_t i = 0; i < n; ++i) texts[i] = in.text();
    return texts;
}

struct arrays {
    int32_t count;
    void* values;
    char** texts;
};

// A range record of `kind` read from the input; its arrays are noted in `owned`.
void* make_range(reader& in, int kind, arrays& owned) {
    owned = {0, nullptr, nullptr};
    bool with_array = false;
    switch (kind) {
    case 1:
    case 2:
    case 9: {
        const size_t size = kind == 9 ? sizeof(DCTL_RANGE_V) : sizeof(DCTL_RANGE_I);
        void* record = std::malloc(size);
        in.fill(record, size);
        return record;
    }
    case 3: {
        auto* record = static_cast<DCTL_RANGE_B*>(std::malloc(sizeof(DCTL_RANGE_B)));
        in.fill(record, sizeof *record);
        return record;
    }
    case 4:
    case 5: {
        auto* record = static_cast<DCTL_RANGE_L*>(std::calloc(1, sizeof(DCTL_RANGE_L)));
        record->word0 = in.word();
        record->word1 = in.word();
        record->count = array_count(in, with_array);
        record->values = values_array<int32_t>(in, record->count, with_array);
        record->word4 = in.word();
        owned = {record->count, record->values, nullptr};
        return record;
    }
    case 6: {
        auto* record = static_cast<DCTL_RANGE_D*>(std::calloc(1, sizeof(DCTL_RANGE_D)));
        record->value0 = in.number();
        record->value1 = in.number();
        record->count = array_count(in, with_array);
        record->values = values_array<double>(in, record->count, with_array);
        record->value2 = in.number();
        owned = {record->count, record->values, nullptr};
        return record;
    }
    case 7: {
        auto* record = static_cast<DCTL_RANGE_EI*>(std::calloc(1, sizeof(DCTL_RANGE_EI)));
        record->count = array_count(in, with_array);
        record->values = values_array<int32_t>(in, record->count, with_array);
        bool with_texts = false;
        const int32_t text_count = array_count(in, with_texts);
        record->texts =
            texts_array(in, record->count, with_texts && (text_count != 0 || record->count > 0));
        record->word3 = in.word();
        owned = {record->count, record->values, record->texts};
        return record;
    }
    case 8: {
        auto* record = static_cast<DCTL_RANGE_ED*>(std::calloc(1, sizeof(DCTL_RANGE_ED)));
        record->count = array_count(in, with_array);
        record->values = values_array<double>(in, record->count, with_array);
        bool with_texts = false;
        const int32_t text_count = array_count(in, with_texts);
        record->texts =
            texts_array(in, record->count, with_texts && (text_count != 0 || record->count > 0));
        record->value = in.number();
        owned = {record->count, record->values, record->texts};
        return record;
    }
    default: { // not a range kind: any bytes
        void* record = std::malloc(32);
        in.fill(record, 32);
        return record;
    }
    }
}

bool same_text(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a != b && std::strcmp(a, b) == 0; // equal, and a copy
}

// The copy of a known kind holds the same record and its own arrays with the same contents.
void check_range_copy(int kind, const void* source, const void* copy) {
    if (source == nullptr) {
        if (copy != nullptr) std::abort();
        return;
    }
    if (kind < 1 || kind > 9) {
        if (copy != nullptr) std::abort();
        return;
    }
    if (copy == nullptr || copy == source) std::abort();
    auto same_array = [](const void* a, const void* b, int32_t count, size_t size) {
        if (a == nullptr || count <= 0) return b == nullptr;
        return b != nullptr && a != b && std::memcmp(a, b, count * size) == 0;
    };
    switch (kind) {
    case 1:
    case 2: std::memcmp(source, copy, 16) == 0 ? void() : std::abort(); break;
    case 3: std::memcmp(source, copy, 32) == 0 ? void() : std::abort(); break;
    case 9: std::memcmp(source, copy, 4) == 0 ? void() : std::abort(); break;
    case 4:
    case 5: {
        auto* s = static_cast<const DCTL_RANGE_L*>(source);
        auto* c = static_cast<const DCTL_RANGE_L*>(copy);
        if (s->word0 != c->word0 || s->word1 != c->word1 || s->count != c->count ||
            s->word4 != c->word4 || !same_array(s->values, c->values, s->count, 4))
            std::abort();
        break;
    }
    case 6: {
        auto* s = static_cast<const DCTL_RANGE_D*>(source);
        auto* c = static_cast<const DCTL_RANGE_D*>(copy);
        if (std::memcmp(&s->value0, &c->value0, 16) != 0 || s->count != c->count ||
            std::memcmp(&s->value2, &c->value2, 8) != 0 ||
            !same_array(s->values, c->values, s->count, 8))
            std::abort();
        break;
    }
    case 7:
    case 8: {
        int32_t count;
        const void *s_values, *c_values;
        char **s_texts, **c_texts;
        size_t size;
        if (kind == 7) {
            auto* s = static_cast<const DCTL_RANGE_EI*>(source);
            auto* c = static_cast<const DCTL_RANGE_EI*>(copy);
            if (s->count != c->count || s->word3 != c->word3) std::abort();
            count = s->count, s_values = s->values, c_values = c->values;
            s_texts = s->texts, c_texts = c->texts, size = 4;
        } else {
            auto* s = static_cast<const DCTL_RANGE_ED*>(source);
            auto* c = static_cast<const DCTL_RANGE_ED*>(copy);
            if (s->count != c->count || std::memcmp(&s->value, &c->value, 8) != 0) std::abort();
            count = s->count, s_values = s->values, c_values = c->values;
            s_texts = s->texts, c_texts = c->texts, size = 8;
        }
        if (!same_array(s_values, c_values, count, size)) std::abort();
        if (s_texts == nullptr || count <= 0) {
            if (c_texts != nullptr) std::abort();
        } else {
            if (c_texts == nullptr || c_texts == s_texts) std::abort();
            for (int32_t i = 0; i < count; ++i)
                if (!same_text(s_texts[i], c_texts[i])) std::abort();
        }
        break;
    }
    }
}

int kind_of(const DSTR_PROPERTY_LIST& entry) {
    int32_t kind;
    std::memcpy(&kind, &entry.range_type, sizeof kind);
    return kind;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader in{data, size};
    // The first byte once chose an allocation to fail.  The heap belongs to the sanitizer
    // here and cannot be made to fail, so the device tests cover running out of memory; the
    // byte is skipped so that the corpus keeps its meaning.
    in.byte();
    const long previous_count = in.byte() % 16;

    std::vector<DSTR_PROPERTY_LIST> previous(previous_count > 0 ? previous_count : 1);
    std::vector<arrays> owned(previous.size());
    bool unknown_kind = false;
    for (long i = 0; i < previous_count; ++i) {
        DSTR_PROPERTY_LIST& entry = previous[i];
        const uint8_t id = in.byte();
        entry.id = id < 128 ? device_ids[id % 13] : id < 240 ? id : in.word();
        entry.name = in.text();
        entry.description = in.text();
        const uint8_t kind_byte = in.byte();
        int32_t kind = kind_byte % 12; // 0, 10 and 11 are no range kinds
        if (kind_byte >= 252) kind = in.word();
        std::memcpy(&entry.range_type, &kind, sizeof kind);
        const bool no_range = (kind_byte & 0x30) == 0x30 && kind_byte < 240;
        entry.range = no_range ? nullptr : make_range(in, kind, owned[i]);
        if (kind < 1 || kind > 9) unknown_kind = true;
    }

    // Copying and releasing single ranges.  Only kinds that the enumeration can hold are passed
    // by value (0 to 15); larger numbers reach the helpers inside list entries only.
    for (long i = 0; i < previous_count; ++i) {
        const int kind = kind_of(previous[i]);
        if (kind < 0 || kind > 15) continue;
        void* copy = CopyRange(previous[i].range_type, previous[i].range);
        check_range_copy(kind, previous[i].range, copy);
        const int freed = FreeRange(previous[i].range_type, copy);
        if (kind >= 1 && kind <= 9 && freed != 1) std::abort();
        if ((kind < 1 || kind > 9) && freed != 0) std::abort();
    }

    int missing = 0;
    for (int32_t id : device_ids) missing += FindInList(previous.data(), previous_count, id) == 0;

    long count = previous_count;
    DSTR_PROPERTY_LIST* list = nullptr;
    const int built = BuildList(40000, previous.data(), &count, &list);

    {
        if (count != previous_count + missing) std::abort();
        if ((list == nullptr) != (count == 0)) std::abort();
        bool complete = true;
        for (long i = 0; i < previous_count; ++i) {
            const DSTR_PROPERTY_LIST& s = previous[i];
            const DSTR_PROPERTY_LIST& c = list[i];
            if (c.id != s.id || kind_of(c) != kind_of(s)) std::abort();
            if (!same_text(s.name, c.name) || !same_text(s.description, c.description))
                std::abort();
            check_range_copy(kind_of(s), s.range, c.range);
            if (s.range != nullptr && c.range == nullptr) complete = false;
        }
        long next = previous_count;
        for (int32_t id : device_ids) {
            if (FindInList(previous.data(), previous_count, id)) continue;
            const DSTR_PROPERTY_LIST& c = list[next++];
            if (c.id != id || c.name == nullptr || c.description != nullptr || kind_of(c) != 1 ||
                c.range == nullptr)
                std::abort();
        }
        if (built != (complete ? 1 : 0)) std::abort();
    }
    const int freed = FreeList(list, count);
    if (!unknown_kind && freed != 1) std::abort();

    // The previous list stays the caller's.
    for (long i = 0; i < previous_count; ++i) {
        DSTR_PROPERTY_LIST& entry = previous[i];
        std::free(entry.name);
        std::free(entry.description);
        if (owned[i].texts != nullptr) {
            const int32_t n = owned[i].count > 0 ? owned[i].count : 1;
            for (int32_t t = 0; t < n; ++t) std::free(owned[i].texts[t]);
        }
        std::free(owned[i].texts);
        std::free(owned[i].values);
        std::free(entry.range);
    }
    return 0;
}
