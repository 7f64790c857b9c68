// Inside the reader: PGM images from a stream, for the image-file reader.
#ifndef KW_READER_PGM_H
#define KW_READER_PGM_H

#include <cstdio>
#include <string>

#include "grey_image.h"

namespace kw_reader {

// As read_pgm (kw_reader.h), from `stream` (a file or bytes in memory, positioned at the start
// of the image) of `size` bytes, which stays open; the error does not name a file.
bool read_pgm_stream(std::FILE* stream, long long size, grey_image& image, std::string& error,
                     long long max_pixels);

} // namespace kw_reader

#endif
