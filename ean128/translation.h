// Code-set translation into caller-owned strings, for the recogniser's action.
#ifndef EAN128_TRANSLATION_H
#define EAN128_TRANSLATION_H

#include <cstddef>
#include <string>

namespace ean128 {

// Translates `count` symbol values as decode() does, the start value first and then values of
// 0..102, into `text` and `check_text` (replacing their contents, keeping their storage).  Returns
// true when the value of the check character (the last value) is the check value that the values
// before it demand; false for fewer than two values.
bool translate(const unsigned char* values, std::size_t count, std::string& text,
               std::string& check_text);

// decoded = decode() of the `count` values, reusing the storage of earlier results; also
// records for decoded_check_holds() whether the check character's value held.
void translate_into_decoded(const unsigned char* values, std::size_t count);

// Whether the check character of the symbol now in `decoded` has the value that its symbol
// values demand.  Renderings cannot tell: in code C the values 100 to 102 render as nothing,
// in A and B several values render as NUL.
bool decoded_check_holds();

// s = the n characters at `text` (not in s), for texts of a few characters such as check
// texts: when s has the length n already, as the check texts of one code set do, the
// characters are written in place without a call into the string library.
inline void assign_short(std::string& s, const char* text, std::size_t n) {
    if (s.size() != n) s.resize(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = text[i];
}

} // namespace ean128

#endif
