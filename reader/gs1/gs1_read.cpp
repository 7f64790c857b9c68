// The GS1 reading of a decoded symbol, from its module widths.
#include "gs1_read.h"

#include "code128.h"
#include "code128_symbol.h"
#include "gs1_element.h"

namespace gs1 {

// Turns the module widths of a decoded symbol into GS1 text by way of its symbol values, the last
// of which is the check value. symbol_values cuts the widths off at the first stop;
// read_gs1_values then tests length, leading FNC1 and check value in that order, so the error
// names the first test that fails, and hands the carried text to parse_carried.
bool check_value_holds(const std::vector<int>& values) {
    return values.size() >= 2 &&
           static_cast<int>(code128::check_value(values.data(), values.size() - 1)) ==
               values.back();
}

std::vector<int> symbol_values(const std::vector<char>& modules) {
    // The search moves by whole characters, starting after the start character, so a stop pattern
    // that lies across two characters is not taken for the stop.
    for (std::size_t first = code128::CHAR_ELEMENTS;
         first + code128::STOP_ELEMENTS <= modules.size(); first += code128::CHAR_ELEMENTS)
        if (code128::pattern_value(modules.data() + first) == code128::STOP)
            return values_from_modules(
                std::vector<char>(modules.begin(), modules.begin() + static_cast<long>(first) +
                                                       code128::STOP_ELEMENTS));
    return {};
}

bool check_character_holds(const std::vector<char>& modules) {
    return check_value_holds(symbol_values(modules));
}

std::string transmitted_text(const std::vector<char>& modules) {
    std::string carried;
    if (!carried_text(symbol_values(modules), carried)) return "";
    return carried;
}

reading read_gs1(const std::vector<char>& modules) {
    return read_gs1_values(symbol_values(modules));
}

reading read_gs1_values(const std::vector<int>& values) {
    reading result;
    // Start, FNC1 and check value make three. The empty list that symbol_values returns without a
    // stop ends here too, before values[1] is read.
    if (values.size() < 3) {
        result.error = "not a Code 128 symbol";
        return result;
    }
    if (values[1] != code128::FNC1) {
        result.error = "no FNC1 after the start character: not a GS1-128 symbol";
        return result;
    }
    if (!check_value_holds(values)) {
        result.error = "wrong check character";
        return result;
    }
    std::string carried;
    if (!carried_text(values, carried)) {
        result.error = "symbol values out of place";
        return result;
    }
    parse_result parsed = parse_carried(carried);
    if (!parsed.ok()) {
        result.error = parsed.error;
        return result;
    }
    result.text = format_parenthesised(parsed.elements);
    return result;
}

} // namespace gs1
