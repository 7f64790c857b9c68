// The scan line that the example hosts decode: the module widths of the GS1-128 symbol
// "(01)09501101530003(10)AB-123", bars and spaces in scan order from the start to the stop,
// as made by an independent encoder (zint -b 16 -d "[01]09501101530003[10]AB-123" --dump: one
// bit per module, 1 a bar), and the edges a host measures along an image row of it.
#ifndef EXAMPLE_SCAN_LINE_H
#define EXAMPLE_SCAN_LINE_H

#include <vector>

namespace example {

const char line_modules[] = "21123241113122212222121323113123121222212221313121222212122322131"
                            "21141311113231311231221321232212232112211321411222331112";
const char line_text[] = "010950110153000310AB-123"; // the element string, check stripped

// The edge positions at 2.5 pixels per module, the first bar's outer edge at pixel 12.
inline std::vector<double> line_edges() {
    std::vector<double> edges;
    double edge = 12.0;
    edges.push_back(edge);
    for (const char* width = line_modules; *width != '\0'; ++width)
        edges.push_back(edge += 2.5 * (*width - '0'));
    return edges;
}

} // namespace example

#endif
