// Inside the reader: PGM images from a stream, for the image-file reader.
#ifndef KW_READER_PGM_H
#define KW_READER_PGM_H

#include <cstdio>
#include <string>

#include "grey_image.h"

namespace kw_reader {

// A binary (P5) or plain (P2) PGM image with up to 65535 grey levels, scaled to 0..255, from
// `stream` (a file or bytes in memory, positioned at the start of the image) of `size` bytes,
// which stays open.  False with `error` (which does not name a file) for no well-formed PGM
// image or one of more than `max_pixels` pixels.  The header is checked first, and no room is
// made for pixels nor more bytes read than it announces.
bool read_pgm_stream(std::FILE* stream, long long size, grey_image& image, std::string& error,
                     long long max_pixels);

} // namespace kw_reader

#endif
