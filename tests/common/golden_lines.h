// The golden Code 128 lines that zint made (tests/ean128/data/golden_lines.txt), for the
// decoder's and the host encoder's tests.
#ifndef KW_TEST_GOLDEN_LINES_H
#define KW_TEST_GOLDEN_LINES_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace golden {

struct line {
    bool gs1 = false;         // GS1-128 (FNC1 after the start); else plain Code 128
    std::string data;         // what zint was given: [AI]s for GS1, zint's escapes for plain
    std::string text;         // what the decoder reads, check character stripped; "-": no read
    std::vector<char> widths; // element widths in modules, bar first, the stop included
};

// The lines of the file (the path is the build's), empty when it cannot be read.
inline std::vector<line> load(const std::string& path = KW_SOURCE_DIR
                              "/tests/ean128/data/golden_lines.txt") {
    std::vector<line> lines;
    std::ifstream in(path);
    for (std::string row; std::getline(in, row);) {
        if (row.empty() || row[0] == '#') continue;
        std::istringstream fields(row);
        line l;
        std::string kind, widths;
        std::getline(fields, kind, '\t');
        std::getline(fields, l.data, '\t');
        std::getline(fields, l.text, '\t');
        std::getline(fields, widths, '\t');
        l.gs1 = kind == "gs1";
        for (char c : widths) l.widths.push_back(static_cast<char>(c - '0'));
        lines.push_back(l);
    }
    return lines;
}

// zint's escapes \xNN of a plain line's data as the characters they stand for.
inline std::string unescaped(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data.compare(i, 2, "\\x") == 0 && i + 3 < data.size()) {
            out += static_cast<char>(std::stoi(data.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += data[i];
        }
    }
    return out;
}

} // namespace golden

#endif
