// GS1 element strings: "(01)09501101530003(17)140704(10)AB-123" and "[01]..." texts, the data
// as a GS1-128 symbol carries them, and the checks of each element.
#ifndef GS1_ELEMENT_H
#define GS1_ELEMENT_H

#include <string>
#include <vector>

namespace gs1 {

// In a carried string (the characters of a symbol in reading order) this character stands for
// an FNC1 that separates elements: the group separator, as scanners transmit it.
constexpr char FNC1_CHAR = '\x1d';

struct element {
    std::string ai;   // "01", "3103", ...
    std::string data; // the element's data, without the AI
};

struct parse_result {
    std::vector<element> elements;
    std::string error; // empty when the text was read whole
    bool ok() const { return error.empty(); }
};

// Reads a human-readable element string: each AI in parentheses or square brackets (one style
// per text), followed by its data.  Every element is checked (check_element).
parse_result parse_element_string(const std::string& text);

// Reads a carried string: AIs and data back to back, FNC1_CHAR after elements of variable
// length; elements are delimited by the AI table.
parse_result parse_carried(const std::string& carried);

// "" when the element is valid: a known AI, data length and characters as the AI requires,
// check digit and date where the AI has them; otherwise what is wrong.
std::string check_element(const element& e);

// "(01)09501101530003(17)140704(10)AB-123".
std::string format_parenthesised(const std::vector<element>& elements);

// The characters that a GS1-128 symbol of these elements carries after its leading FNC1:
// each AI and its data, with FNC1_CHAR after every element of variable length but the last.
std::string to_carried(const std::vector<element>& elements);

} // namespace gs1

#endif
