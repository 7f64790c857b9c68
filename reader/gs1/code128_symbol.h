// Code 128 / GS1-128 symbols as symbol values and element widths: the shortest value sequence
// for a text, the check value, and the way back from module widths to values.  Built on the
// Code 128 module that the decoder uses too.
#ifndef CODE128_SYMBOL_H
#define CODE128_SYMBOL_H

#include <string>
#include <vector>

namespace gs1 {

struct encoding {
    std::vector<int> values; // start, [FNC1], data values, check value; the stop is implied
    std::string error;       // empty when the text could be encoded
    bool ok() const { return error.empty(); }
};

// The shortest symbol for `carried` through code sets A, B and C.  With `gs1` the symbol
// opens with FNC1 (GS1-128) and FNC1_CHAR in the text becomes FNC1; without it the symbol is
// a plain Code 128 symbol and FNC1_CHAR is an ordinary control character.  Characters above
// 127 are refused.
encoding encode_code128(const std::string& carried, bool gs1);

// The check value of a symbol: start value plus each following value times its position,
// modulo 103.
int check_value(const std::vector<int>& values_before_check);

// Element widths in modules, bar first: each value's pattern, then the stop's seven.
std::vector<int> module_widths(const std::vector<int>& values);

// Edge positions in scan order: the first bar's outer edge at `origin`, `module` units per
// module.
std::vector<double> edge_positions(const std::vector<int>& widths, double module,
                                   double origin = 0.0);

// The values (start .. check) of a module-width sequence of 13 + 6k entries that ends with
// the stop; empty when some character is no Code 128 pattern.  Widths of 0 count as 1.
std::vector<int> values_from_modules(const std::vector<char>& modules);

// The characters that the values carry (FNC1 inside the data as FNC1_CHAR), reading start,
// data and SHIFTs through the code sets; the leading FNC1 and the check value are not part of
// it.  False when a value cannot stand where it is.
bool carried_text(const std::vector<int>& values, std::string& carried);

} // namespace gs1

#endif
