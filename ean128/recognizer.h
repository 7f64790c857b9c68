// What the scan-line driver asks of the recogniser beyond its exported functions.
#ifndef EAN128_RECOGNIZER_H
#define EAN128_RECOGNIZER_H

#include <cstdint>

namespace ean128 {

// True when the six widths (read as the lexer reads them) are a start character, the only
// thing a symbol may begin with.
bool is_start_character(const std::uint8_t* widths);

} // namespace ean128

#endif
