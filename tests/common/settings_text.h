// Helpers for tests that compare settings-file texts: the build stamp on the second line.
#ifndef SETTINGS_TEXT_H
#define SETTINGS_TEXT_H

#include <gtest/gtest.h>

#include <regex>
#include <string>

// The text without its second line, the build stamp.
inline std::string without_stamp(const std::string& text) {
    size_t first = text.find('\n');
    size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (second == std::string::npos) return text;
    return text.substr(0, first + 1) + text.substr(second + 1);
}

// The second line reads "## Mmm dd yyyy hh:mm:ss".
inline void expect_build_stamp(const std::string& text) {
    std::string stamp = text.substr(text.find('\n') + 1);
    stamp = stamp.substr(0, stamp.find('\n'));
    EXPECT_TRUE(std::regex_match(
        stamp, std::regex("## (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] "
                          "[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << stamp;
}

#endif
