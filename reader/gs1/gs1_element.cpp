// GS1 element strings: reading, checking and writing them.
#include "gs1_element.h"

#include <algorithm>

#include "gs1_ai.h"

namespace gs1 {

namespace {

// Converts GS1 data between a list of elements and two notations: bracketed text for people, and
// the carried string in which FNC1 ends elements of variable length. Both parsers cut out one
// element at a time, pass it to check_element and stop at the first error, so elements accepted
// before an error stay in the result beside it. The bracketed form finds the end of an element at
// the next opening bracket, the carried form from the lengths in the AI table. The two writers
// take the elements as they are and do no checks.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A printable form of a character for error messages.
std::string shown(char c) {
    // Through unsigned char a byte from 0x80 up stays positive; a negative value would index
    // outside `hex` below. 0x1d comes out as \x1d.
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) return std::string("'") + c + "'";
    static const char hex[] = "0123456789abcdef";
    return std::string("\\x") + hex[u >> 4] + hex[u & 15];
}

// Six digits YYMMDD; day 00 stands for the end of the month.
bool valid_date(const std::string& yymmdd) {
    // The indexes need six digits, so check_element calls this after its length and character
    // checks. "140704" gives month 7 and day 4.
    int month = (yymmdd[2] - '0') * 10 + (yymmdd[3] - '0');
    int day = (yymmdd[4] - '0') * 10 + (yymmdd[5] - '0');
    if (month < 1 || month > 12) return false;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Only the upper bound is tested, which lets day 00 through.
    return day <= days[month - 1];
}

// Reads the element whose opening bracket stands at `pos` of a human-readable element string
// and moves `pos` to the next opening bracket (or the end); "" or what is wrong.
std::string read_bracketed_element(const std::string& text, char open, char close, std::size_t& pos,
                                   element& e) {
    if (text[pos] != open)
        return "expected " + shown(open) + " at position " + std::to_string(pos + 1);
    const std::size_t end = text.find(close, pos + 1);
    if (end == std::string::npos)
        return "no " + shown(close) + " after " + shown(open) + " at position " +
               std::to_string(pos + 1);
    e.ai = text.substr(pos + 1, end - pos - 1);
    for (char c : e.ai)
        if (!is_digit(c)) return "Application Identifier (" + e.ai + ") is not a number";
    // The data run to the next opening bracket of the same style. In "(10)AB(17)140704" `end` is 3
    // and `next` is 6, which leaves "AB".
    std::size_t next = text.find(open, end + 1);
    if (next == std::string::npos) next = text.size();
    e.data = text.substr(end + 1, next - end - 1);
    if (e.data.empty()) return "AI (" + e.ai + ") has no data";
    // `pos` moves only on success, and then to an opening bracket or the end, which is what the
    // next call expects.
    pos = next;
    return "";
}

// Where the data of an element of `info` that begin at `pos` of a carried string end: after
// the fixed length, or at the FNC1 that ends a variable length (or at the end of the text).
std::size_t carried_data_end(const std::string& carried, std::size_t pos, const ai_info& info) {
    // The maximum length is not applied here: data that are too long are returned whole, and
    // check_element reports their real length.
    if (!is_fixed_length(info)) {
        const std::size_t separator = carried.find(FNC1_CHAR, pos);
        return separator == std::string::npos ? carried.size() : separator;
    }
    std::size_t end = std::min(pos + static_cast<std::size_t>(info.max_length), carried.size());
    // Without a separator find gives npos, which is never below `end`. With "1407" and an FNC1
    // after AI 17 the data stop after 4 of 6 characters, instead of taking in the FNC1 and what
    // follows it.
    const std::size_t separator = carried.find(FNC1_CHAR, pos);
    if (separator < end) end = separator; // too short: check_element says so
    return end;
}

} // namespace

// Returns the first thing found wrong. The order matters: the check digit and date steps index
// into the data and do arithmetic on characters, so length and character set come first.
std::string check_element(const element& e) {
    const ai_info* info = lookup_ai(e.ai);
    if (!info) return "unknown Application Identifier (" + e.ai + ")";
    const std::string where = "AI (" + e.ai + "): ";
    int length = static_cast<int>(e.data.size());
    if (length < info->min_length || length > info->max_length) {
        if (is_fixed_length(*info))
            return where + "needs " + std::to_string(info->min_length) + " characters, got " +
                   std::to_string(length);
        return where + "needs " + std::to_string(info->min_length) + " to " +
               std::to_string(info->max_length) + " characters, got " + std::to_string(length);
    }
    for (char c : e.data) {
        if (info->chars == charset::numeric && !is_digit(c))
            return where + "digits only, found " + shown(c);
        if (!is_cset82(static_cast<unsigned char>(c)))
            return where + "character " + shown(c) + " is not allowed in GS1 data";
    }
    if (info->check_digit) {
        // The last digit is compared with the one worked out from those before it: for
        // 09501101530003 the body 0950110153000 gives 3.
        std::string body = e.data.substr(0, e.data.size() - 1);
        int expected = mod10_check_digit(body);
        if (e.data.back() - '0' != expected)
            return where + "check digit should be " + std::to_string(expected);
    }
    if (info->date && !valid_date(e.data)) return where + "not a date YYMMDD: " + e.data;
    return "";
}

parse_result parse_element_string(const std::string& text) {
    parse_result result;
    if (text.empty()) {
        result.error = "empty element string";
        return result;
    }
    // The first character settles the bracket style for the whole text; the other style is then
    // not seen as a bracket.
    const char open = text[0];
    if (open != '(' && open != '[') {
        result.error = "an element string begins with \"(\" or \"[\", e.g. (01)09501101530003";
        return result;
    }
    const char close = open == '(' ? ')' : ']';
    for (std::size_t pos = 0; pos < text.size() && result.ok();) {
        element e;
        result.error = read_bracketed_element(text, open, close, pos, e);
        if (result.ok()) result.error = check_element(e);
        if (result.ok()) result.elements.push_back(e);
    }
    return result;
}

parse_result parse_carried(const std::string& carried) {
    parse_result result;
    std::size_t pos = 0;
    if (carried.empty()) result.error = "no data";
    while (pos < carried.size() && result.ok()) {
        // Four characters are enough for the longest AI; near the end of the text substr gives
        // fewer.
        const ai_info* info = find_ai_at_start(carried.substr(pos, 4));
        if (!info) {
            result.error = "no Application Identifier at character " + std::to_string(pos + 1);
            break;
        }
        element e;
        // The AI is taken from the text, not from info->prefix, which for an AI such as 3103 holds
        // just the first three digits.
        e.ai = carried.substr(pos, static_cast<std::size_t>(info->ai_length));
        pos += e.ai.size();
        const std::size_t end = carried_data_end(carried, pos, *info);
        e.data = carried.substr(pos, end - pos);
        pos = end;
        // An FNC1 may also follow a fixed-length element; it separates nothing then.
        if (pos < carried.size() && carried[pos] == FNC1_CHAR) {
            ++pos;
            // FNC1 must have an element after it. The error set here also keeps the element just
            // read out of the result.
            if (pos == carried.size()) result.error = "FNC1 at the end of the data";
        }
        if (result.ok()) result.error = check_element(e);
        if (result.ok()) result.elements.push_back(e);
    }
    return result;
}

std::string format_parenthesised(const std::vector<element>& elements) {
    std::string text;
    for (const element& e : elements) text += "(" + e.ai + ")" + e.data;
    return text;
}

std::string to_carried(const std::vector<element>& elements) {
    std::string carried;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        carried += elements[i].ai + elements[i].data;
        const ai_info* info = lookup_ai(elements[i].ai);
        // An unknown AI counts as variable, so that its data still end at a separator. No FNC1
        // follows the last element, where parse_carried would reject it.
        bool variable = !info || !is_fixed_length(*info);
        if (variable && i + 1 < elements.size()) carried += FNC1_CHAR;
    }
    return carried;
}

} // namespace gs1
