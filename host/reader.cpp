// Reading symbols with the decoder plug-in.
#include "reader.h"

#include <algorithm>
#include <map>

#include "gs1_read.h"
#include "scan.h"

namespace kwhost {

// Turns edge positions into GS1-128 reads and, for a whole image, lets the rows vote on them.
// read_image finds the edges of each wanted row, cuts them into candidate stretches and passes
// each to read_line, which runs the decoder plug-in and then checks and interprets the raw module
// widths itself. Accepted reads are pooled by text across rows, and a text must reach the required
// number of rows to be returned.
line_read read_line(const decoder_1d_interface& decoder, const std::vector<double>& edges,
                    BK1D_CHECKSUMFLAGS flags, int row) {
    line_read out;
    bk1d_result result;
    result.scan_line = row;
    result.edges = edges;
    result.source = "kwhost";
    if (!decoder.decode(result, flags, nullptr, 0, nullptr)) return out;
    // A decode can succeed without an "ean128" candidate; the caller then gets the default result,
    // with success still false.
    auto found = result.candidates.find("ean128");
    if (found == result.candidates.end()) return out;
    const bk1d_candidate_result& c = found->second;
    out.success = true;
    out.text = c.text;
    out.check_text = c.check_text;
    out.reversed = c.reversed;
    out.modules = c.modules;
    out.decode_time = c.decode_time;
    // By value, whatever the flags: a wrong check character can render like the right one.
    out.check_held = gs1::check_character_holds(c.modules);
    gs1::reading reading = gs1::read_gs1(c.modules);
    out.gs1 = reading.text;
    out.gs1_error = reading.error;
    return out;
}

image_reading read_image(const decoder_1d_interface& decoder, const grey_image& image,
                         const std::vector<int>& rows, BK1D_CHECKSUMFLAGS flags, int min_rows) {
    image_reading reading;
    std::vector<int> wanted = rows;
    if (wanted.empty())
        for (int y = 0; y < image.height; ++y) wanted.push_back(y);
    std::map<std::string, symbol_read> by_text;
    for (int y : wanted) {
        if (y < 0 || y >= image.height) continue;
        ++reading.rows_scanned;
        row_edges edges = find_row_edges(image.row(y), image.width);
        std::vector<std::string> texts_here; // a row counts once per text
        for (const std::vector<double>& stretch : find_symbols(edges, image.width)) {
            ++reading.lines_decoded;
            line_read read = read_line(decoder, stretch, flags, y);
            // A read whose check character fails casts no vote, even if the flags let the decoder
            // accept it.
            if (!read.success || !read.check_held || read.text.empty()) continue;
            if (std::find(texts_here.begin(), texts_here.end(), read.text) != texts_here.end())
                continue;
            texts_here.push_back(read.text);
            symbol_read& symbol = by_text[read.text];
            // The lookup above creates the entry, so empty rows mark a text's first sighting, and
            // that row's read is the one kept.
            if (symbol.rows.empty()) symbol.read = read;
            symbol.rows.push_back(y);
        }
    }
    for (auto& entry : by_text)
        if (static_cast<int>(entry.second.rows.size()) >= std::max(1, min_rows))
            reading.symbols.push_back(entry.second);
    // The map yields texts in sorted order and the sort is stable, so equal row counts stay
    // ordered by text.
    std::stable_sort(
        reading.symbols.begin(), reading.symbols.end(),
        [](const symbol_read& a, const symbol_read& b) { return a.rows.size() > b.rows.size(); });
    return reading;
}

} // namespace kwhost
