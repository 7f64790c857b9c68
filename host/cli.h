// Command-line parsing of kwhost: options, numbers, and the two ways a command fails.
#ifndef KWHOST_CLI_H
#define KWHOST_CLI_H

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kw_reader.h"

namespace kwhost {

// The exit codes of every command.
constexpr int exit_done = 0;         // read, or done
constexpr int exit_nothing_read = 1; // the command ran, and found nothing to read
constexpr int exit_usage = 2;        // bad arguments
constexpr int exit_unusable = 3;     // an input, a file or the device that cannot be used

// Bad arguments: kwhost prints one line naming the problem and where the command's usage is,
// and exits 2.
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nothing was read: kwhost prints the message (not with -q) and exits 1.
class nothing_read : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command that could not do its work: kwhost prints the message, and for a device failure
// the code with the imaging library's text for it, and exits 3.
class failure : public std::runtime_error {
public:
    explicit failure(const std::string& message, int code = 0)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; } // the device's error code; 0 for other failures

private:
    int code_;
};

struct option_info {
    const char* name; // "--out", or a single letter: "-q"
    bool takes_value;
};

struct parsed_args {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> values; // every value given, in order
    bool has(const std::string& name) const { return values.count(name) != 0; }
    // The last value given for `name`, or `fallback`.
    std::string get(const std::string& name, const std::string& fallback = "") const;
};

// Splits arguments into options ("--name value", "--name=value", "-x") and positional ones;
// "-" alone is positional (standard input) and "--" ends the options.  Names are matched
// whole, never by a prefix.  Unknown options and missing values are usage errors.
parsed_args parse_args(const std::vector<std::string>& args,
                       const std::vector<option_info>& options);

// Whole-text numbers within [min, max]; anything else is a usage error naming `what`.
long parse_long(const std::string& text, long min, long max, const std::string& what);
double parse_double(const std::string& text, double min, double max, const std::string& what);

// "N[,N...]" as a list of numbers, each within [min, max].
std::vector<long> parse_list(const std::string& text, long min, long max, const std::string& what);

// Texts are printed as the reader shows them (control characters and the like as \xNN).
using kw_reader::printable;

} // namespace kwhost

#endif
