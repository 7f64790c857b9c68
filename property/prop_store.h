// Store-wide state of the property store, shared by the list code and the settings file code.
#ifndef PROP_STORE_H
#define PROP_STORE_H

#include <cstddef>
#include <cstdio>

#include "kw_property.h"

// The longest key line "name=value" that the settings file reader takes whole.
enum { PROP_LINE_MAX = 255 };

// One entry of the list table.  A null `records` marks a free entry.
struct prop_list_entry {
    int capacity;
    int next_index;
    PROP_RECORD* records;
    char* section_names[PROP_SECTION_MAX];
};

extern prop_list_entry prop_list_table[PROP_LIST_MAX];
extern int prop_count;     // properties made since the last prop_free_prop_list, all lists
extern int prop_last_path; // last section made, -1 when there is none
extern int prop_cur_path;  // section that a property made without one joins

// The entry of a list in use, or null for a handle that names none.
prop_list_entry* prop_list_in_use(int list);
// The record at `index` of a list in use, or null.
PROP_RECORD* prop_record(int list, int index);

// `value` held in the range of the property (below the minimum gives the minimum, else above the
// maximum the maximum); a bound that the property lacks does not hold it.
int prop_clamp_int(int list, int index, int value);
double prop_clamp_double(int list, int index, double value);

#endif
