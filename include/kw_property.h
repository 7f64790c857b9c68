/* Property store: lists of named, typed settings held as texts, and their settings file. */
#ifndef KW_PROPERTY_H
#define KW_PROPERTY_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PROP_LIST_MAX = 1024, PROP_SECTION_MAX = 256 };

/* Slot numbers of a property record. */
enum {
    PROP_SECTION = 0, /* points to the list's section name (not a copy) */
    PROP_NAME = 1,
    PROP_VALUE = 2,
    PROP_MAX = 3,
    PROP_MIN = 4,
    PROP_ATTRIBUTE = 5, /* "rw" or "ro" */
    PROP_TYPE = 6,      /* "i", "x", "d" or "s"; only the first letter counts */
    PROP_SLOTS = 7
};

/* Result codes. */
enum {
    PROP_ERR_NOTFOUND = -1, /* also: bad handle, index or slot; no number; no free list */
    PROP_ERR_NOMEM = -2,
    PROP_ERR_NUMSLOT = -3,   /* name, attribute and type slots take no number */
    PROP_ERR_NOSECTION = -4, /* also: null text for prop_set_sprop; a value text that the
                                settings file cannot carry (below) */
    PROP_ERR_FULL = -5,      /* list full, or an index at or above the capacity */
    PROP_ERR_READONLY = -6,
    PROP_ERR_ATTRIBUTE = -7
};

typedef struct PROP_RECORD {
    char* slot[PROP_SLOTS];
} PROP_RECORD;

/* Handle of a new list with room for `capacity` records, or -1 when all lists are in use
 * (also for a negative capacity); -2 when its records cannot be allocated. */
int prop_make_new_prop_list(int capacity, int first_index);
/* Releases the list and resets the store-wide section bookkeeping.  It also ends the store's
 * generation of lists: the next prop_make_new_prop_list forgets every list still in use (their
 * handles then name nothing, or the new list, and their memory is lost).  Keep one list in use
 * at a time: no list of a host's own while the device's settings list (dev_props_list) is live,
 * from DEV_Open to DEV_Close. */
void prop_free_prop_list(int list);

/* Index of the section called name, or -1. */
int prop_get_path(int list, const char* name);
/* Index of the section called name, created if needed; -1 for a bad list or a null name
 * (also for a 257th section: a list holds at most 256), -2 when memory runs out. */
int prop_make_new_path(int list, const char* name);

/* Index of the property called name, created if needed (index -1: the next free index).
 * -5 when the list is full or the index is not below the capacity; -4 when there is no
 * section; -2 when memory runs out; -1 for a null name, an index below -1 or a section
 * that does not exist. */
int prop_make_new_prop(int list, int path, int index, const char* name, int flags);
void prop_free_prop(int list, int index);
/* Index of the property called name, or -1. */
int prop_find_prop(int list, const char* name);

/* Typed access.  A handle, index or slot that names nothing answers -1 (null for the text);
 * so do the getters for a slot that holds no text (delivering 0).  The section slot is set
 * by the store only: the setters and set_prop_str answer -3 for it. */
int prop_get_iprop(int list, int index, int slot, int* value);
int prop_get_fprop(int list, int index, int slot, double* value);
const char* prop_get_sprop(int list, int index, int slot);
int prop_set_iprop(int list, int index, int slot, int value);
int prop_set_fprop(int list, int index, int slot, double value);
int prop_set_sprop(int list, int index, int slot, const char* text);
int set_prop_str(PROP_RECORD* record, int slot, const char* text);
/* A value text (slot 2) that the settings file cannot carry is refused by every setter
 * with -4 and the old value stays: one with a line feed, or one that makes the key line
 * "name=value" longer than 255 characters, the most that its reader takes as one line. */

/* 1 writable, 0 read-only, -1 unknown attribute. */
int check_attribute(int list, int index);
/* 105 'i', 120 'x', 100 'd', 115 's', or -1. */
int check_data_type(int list, int index);

/* Settings file.  prop_write_to_file saves the list and returns 0, or -1 when it cannot,
 * leaving the old file as it was (also when the old file may not be written, or is no regular
 * file: a device, FIFO or folder under the name is never replaced).  It holds an exclusive
 * lock (flock) of the file while it saves, prop_read_from_file a shared one while it reads;
 * a lock held by another process is waited for until 5 s after the file last changed, then
 * the call gives -1.  The new text goes into a new file created exclusively beside the old
 * one (mode 0600 until it takes the old file's owner, group, extended attributes and mode)
 * and renamed over it; where that cannot work (a folder that may not be written, a refused
 * rename, a second hard link, an attribute the new file could not take) the file is written
 * in place so that a save cut short leaves the old or the new text.  A symbolic link is saved
 * at its target, unless another user may have planted it in a folder that others may write.
 * prop_read_from_file reads regular files only (-1 for anything else, without waiting).
 * docs/settings-files.md says what these promise against whom. */
int prop_write_to_file(int list, const char* path, int flags);
int prop_read_from_file(int list, const char* path, int flags);
/* 0; -1 for a handle that names no list (nothing written). */
int write_file(int list, FILE* stream, int count, char** section_names, int section_count);
int read_file(int list, FILE* stream, int flags);
/* Flag of read_file and prop_read_from_file: a key that the list does not hold is created
 * (in the section of its line) instead of ending the reading with -1. */
enum { PROP_READ_NEW_KEYS = 1 };

#ifdef __cplusplus
}
#endif

#endif
