// PGM images of the host tool: labels, scenes and grabbed frames.
#ifndef KWHOST_PGM_H
#define KWHOST_PGM_H

#include <string>

#include "grey_image.h"

namespace kwhost {

// Reads a binary (P5) or plain (P2) PGM file with up to 65535 grey levels, scaled to 0..255.
// False with `error` set for a file that cannot be read, is no regular file (a FIFO or a
// device is not waited on) or is no well-formed PGM image.  The header is checked first, and
// no more bytes are read than it announces.
bool read_pgm(const std::string& path, grey_image& image, std::string& error);

// Writes the image as a binary PGM (P5, 255 grey levels).  False with `error` set when the
// file cannot be written.
bool write_pgm(const std::string& path, const grey_image& image, std::string& error);

} // namespace kwhost

#endif
