// manifest.txt of a folder of pictures made by bench/image/make_pictures.sh, read by the image
// benchmark and the reader's black-box test: FILE <tab> CONDITION <tab> the element strings
// as zint takes them ("[01]...", several separated by spaces, "-" for none).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kw_manifest {

struct picture {
    std::string file, condition;
    std::vector<std::string> elements; // as written, "[01]..."; none for no symbol
};

inline std::vector<picture> read(const std::string& dir) {
    std::vector<picture> pictures;
    std::ifstream in(dir + "/manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        picture p;
        std::string elements;
        if (!std::getline(fields, p.file, '\t') || !std::getline(fields, p.condition, '\t') ||
            !std::getline(fields, elements))
            continue;
        std::istringstream each(elements);
        for (std::string e; each >> e;)
            if (e != "-") p.elements.push_back(e);
        pictures.push_back(p);
    }
    return pictures;
}

} // namespace kw_manifest
