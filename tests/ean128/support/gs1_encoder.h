// A small GS1-128 encoder for the tests: symbol values, module widths and edge positions,
// built on the shared Code 128 pattern table.
#ifndef EAN128_TEST_GS1_ENCODER_H
#define EAN128_TEST_GS1_ENCODER_H

#include <random>
#include <string>
#include <vector>

namespace gs1 {

// A symbol as its values (start, FNC1, data values, check character; no stop) together with
// what a reader must make of it.
struct Symbol {
    std::vector<int> values;
    std::string text;       // data text followed by the rendering of the check character
    std::string check_text; // rendering of the check character
};

// Check value of start, FNC1 and data values (all of `values` but the last, when
// `with_check` is true; all of them otherwise).
int check_value(const std::vector<int>& values, bool with_check);

// `values` (start, FNC1, data ...) completed with their correct check character.
std::vector<int> with_check(std::vector<int> values);

// Module widths of the values in reading order, the stop appended.
std::vector<char> widths(const std::vector<int>& values);

// A random GS1-128 symbol of 1 to `max_data` data values, mixing code sets A, B and C,
// SHIFT, CODE switches and FNC1 to FNC4.
Symbol random_symbol(std::mt19937& rng, int max_data);

// Edge positions of the widths: `module` units per module, starting at `offset`, every
// position moved by up to `jitter` units.
std::vector<double> edges(const std::vector<char>& widths, double module, double offset,
                          double jitter, std::mt19937& rng);

// Exact edge positions of the widths, one unit per module, starting at 0.
std::vector<double> edges(const std::vector<char>& widths);

} // namespace gs1

#endif
