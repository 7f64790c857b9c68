// Command-line parsing helpers.
#include "cli.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kwhost {

// The lookup uses find, since operator[] would insert an empty entry and then make has() true. An
// option given as "--out=" holds an empty text, and that text is returned, not the fallback.
std::string parsed_args::get(const std::string& name, const std::string& fallback) const {
    auto found = values.find(name);
    return found == values.end() || found->second.empty() ? fallback : found->second.back();
}

parsed_args parse_args(const std::vector<std::string>& args,
                       const std::vector<option_info>& options) {
    parsed_args parsed;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Options and positional arguments may be mixed. A value such as "-5" standing alone
        // counts as an option and is refused as unknown unless "--" came before it.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inline_value = false;
        // Only names with two dashes are split, at their first "=": "--out=a=b.pgm" gives the
        // value "a=b.pgm", while "-q=1" is looked up whole and is unknown.
        std::size_t equals = arg[1] == '-' ? arg.find('=') : std::string::npos;
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inline_value = true;
        }
        const option_info* known = nullptr;
        for (const option_info& o : options)
            if (name == o.name) known = &o;
        if (!known) throw usage_error("unknown option " + name);
        if (known->takes_value && !inline_value) {
            if (i + 1 >= args.size()) throw usage_error(name + " needs a value");
            // The next argument is the value whatever it looks like, so "--out --json" names a
            // file "--json". The increment keeps the loop from reading it again as an option.
            value = args[++i];
        } else if (!known->takes_value && inline_value) {
            throw usage_error(name + " takes no value");
        }
        // A flag stores an empty text here, which is what lets has() find it.
        parsed.values[name].push_back(value);
    }
    return parsed;
}

long parse_long(const std::string& text, long min, long max, const std::string& what) {
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would otherwise
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < min || value > max)
        throw usage_error(what + " must be a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", not \"" + text + "\"");
    return static_cast<long>(value);
}

namespace {

// A bound as people write it: "0.5", "100", "1e+18", not "0.500000".
std::string bound_text(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

double parse_double(const std::string& text, double min, double max, const std::string& what) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // NaN compares false with both bounds, so only the isfinite test stops it; it also stops
    // overflow to infinity.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < min || value > max)
        throw usage_error(what + " must be a number from " + bound_text(min) + " to " +
                          bound_text(max) + ", not \"" + text + "\"");
    return value;
}

std::vector<long> parse_list(const std::string& text, long min, long max, const std::string& what) {
    std::vector<long> list;
    std::size_t pos = 0;
    // Each round takes the text up to the next comma: "3,5" gives 3, then 5. An empty item, as in
    // "3,,5" or after a trailing comma, reaches parse_long as empty text and is a usage error.
    while (true) {
        std::size_t comma = text.find(',', pos);
        list.push_back(parse_long(text.substr(pos, comma - pos), min, max, what));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return list;
}

} // namespace kwhost
