// Code-set translation into caller-owned strings, for the recogniser's action.
#ifndef EAN128_TRANSLATION_H
#define EAN128_TRANSLATION_H

#include <cstddef>
#include <string>

namespace ean128 {

// Translates `count` symbol values as decode() does, into `text` and `check_text` (replacing
// their contents, keeping their storage).
void translate(const unsigned char* values, std::size_t count, std::string& text,
               std::string& check_text);

// decoded = decode() of the `count` values, reusing the storage of earlier results.
void translate_into_decoded(const unsigned char* values, std::size_t count);

} // namespace ean128

#endif
