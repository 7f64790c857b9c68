// File access of the settings store, also used by the device for the files it reads: only
// regular files are read or written, nothing waits on a FIFO or a device, and a save leaves
// the file either as it was or complete.
#ifndef PROP_IO_H
#define PROP_IO_H

#include <cstddef>
#include <cstdio>

// Opens `path` for reading when it names a regular file (a symbolic link to one included).
// Null when it cannot be opened or names anything else (a device, a FIFO, a folder); opening
// never blocks and never reads from such a file.
std::FILE* prop_open_regular(const char* path, const char* mode);

// Makes `text` (`size` bytes) the whole content of the file at `path`; 0, or -1 when it could
// not be saved.  A symbolic link at `path` is kept and its target saved.  The new text is
// written beside the file and renamed over it, with any number of concurrent savers of the
// same file in one or several processes (they take turns; the last complete save wins).  Where
// that cannot work (the folder may not be written, the rename is refused, the file has more
// than one hard link, or the new file could not keep the old one's owner and group) the file
// is written in place, flushed and synced, and put back as it was when that fails.  Mode,
// owner and group are kept.  Anything but a regular file is left alone (-1), as is a file
// that may not be written; no link planted under a name the save uses is followed, and no
// temporary file stays behind.
int prop_save_text(const char* path, const char* text, std::size_t size);

#endif
