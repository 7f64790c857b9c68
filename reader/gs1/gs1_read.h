// The GS1 reading of a decoded symbol: "(01)09501101530003(17)140704(10)AB-123".
#ifndef GS1_READ_H
#define GS1_READ_H

#include <string>
#include <vector>

namespace gs1 {

struct reading {
    std::string text;  // the element string with the AIs in parentheses; empty on error
    std::string error; // why the symbol has no GS1 reading
    bool ok() const { return error.empty(); }
};

// Reads the module widths of a decoded symbol (reading order, 13 + 6k entries; counts after
// the first stop are not the symbol's and are left out) back into its symbol values, so that
// the FNC1 separators that the decoded text does not show delimit the elements.  A symbol
// without FNC1 after its start, with a wrong check character or with data that are no valid
// element string has no reading.
reading read_gs1(const std::vector<char>& modules);

// True when the module widths of a decoded symbol (reading order, up to its first stop) are
// Code 128 characters whose check character has the value that the others demand.  Compared
// as values, not as texts: several check values render alike, and in code set C some as
// nothing.
bool check_character_holds(const std::vector<char>& modules);

// The symbol values (start .. check) of the symbol's own modules: up to and with the first
// stop at a character boundary.  A line may hold counts after the stop (the decoder reads a
// symbol followed by a wide element and further edges); they are not the symbol's.  Empty
// when the modules are no Code 128 symbol.
std::vector<int> symbol_values(const std::vector<char>& modules);

// The same two from the symbol values (symbol_values), for a reader that works them out once
// for both.
reading read_gs1_values(const std::vector<int>& values);
bool check_value_holds(const std::vector<int>& values);
// The data that a reader transmits for the symbol: its characters with each FNC1 inside the
// data as GS (FNC1_CHAR, 0x1D); the leading FNC1 and the check character are not part of it.
// Empty when the modules are no Code 128 symbol.
std::string transmitted_text(const std::vector<char>& modules);

} // namespace gs1

#endif
