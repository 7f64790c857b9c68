// The little JSON that kwhost writes: quoted strings with every control character escaped.
#ifndef KWHOST_JSON_H
#define KWHOST_JSON_H

#include <string>

namespace kwhost {

// `text` as a JSON string literal, quotes included.  Quote, backslash and the control
// characters (NUL included) are escaped; bytes from 128 on, which need not be UTF-8 here,
// are written as \u00XX so that the output stays valid UTF-8.
std::string json_string(const std::string& text);

// A number as JSON writes it ("null" for a value that is not finite).
std::string json_number(double value);

} // namespace kwhost

#endif
