// The black-box pictures: GS1-128 symbols drawn by zint and photographed through ImageMagick
// (tests/reader/blackbox, made by bench/image/make_pictures.sh), read with the decoder plug-in
// as kwhost reads them.  Every condition reads at least its minimum of labels, and no picture
// gives a text that it does not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kw_reader.h"
#include "manifest.h"
#include "plugins.h"

namespace {

struct picture {
    std::string file, condition;
    std::vector<std::string> expected; // GS1 readings, "(01)..."; none for no symbol
};

// The pictures with their GS1 readings, "(01)...".
std::vector<picture> manifest(const std::string& dir) {
    std::vector<picture> pictures;
    for (const kw_manifest::picture& m : kw_manifest::read(dir)) {
        picture p{m.file, m.condition, {}};
        for (std::string e : m.elements) {
            for (char& c : e) c = c == '[' ? '(' : c == ']' ? ')' : c;
            p.expected.push_back(e);
        }
        pictures.push_back(p);
    }
    return pictures;
}

// minimums.txt: CONDITION MINIMUM, the labels of that condition that must read.
std::map<std::string, int> minimums(const std::string& dir) {
    std::map<std::string, int> least;
    std::ifstream in(dir + "/minimums.txt");
    std::string condition;
    int count = 0;
    while (in >> condition >> count) least[condition] = count;
    return least;
}

TEST(BlackBox, EveryConditionReadsItsMinimumAndNoPictureAnotherText) {
    const std::unique_ptr<kwhost::decoder_plugin> plugin = kwhost::load_decoder(KW_PLUGIN_DIR);
    ASSERT_TRUE(plugin && plugin->decoder);
    const std::vector<picture> pictures = manifest(KW_BLACKBOX_DIR);
    const std::map<std::string, int> least = minimums(KW_BLACKBOX_DIR);
    ASSERT_GE(pictures.size(), 60u) << "manifest.txt in " << KW_BLACKBOX_DIR;
    std::map<std::string, int> read, labels;
    for (const picture& p : pictures) {
        grey_image image;
        std::string error;
        ASSERT_TRUE(
            kw_reader::read_image_file(std::string(KW_BLACKBOX_DIR) + "/" + p.file, image, error))
            << p.file << ": " << error;
        const kw_reader::image_reading reading =
            kw_reader::read_image(*plugin->decoder, image, kw_reader::read_options());
        labels[p.condition] += static_cast<int>(p.expected.size());
        for (const kw_reader::symbol_read& s : reading.symbols) {
            const bool expected =
                std::find(p.expected.begin(), p.expected.end(), s.read.gs1) != p.expected.end();
            EXPECT_TRUE(expected) << p.file << " (" << p.condition << ") gave "
                                  << (s.read.gs1.empty() ? s.read.text : s.read.gs1);
            read[p.condition] += expected;
        }
    }
    for (const auto& entry : labels) {
        const auto wanted = least.find(entry.first);
        ASSERT_NE(wanted, least.end()) << "no minimum for " << entry.first << " in minimums.txt";
        EXPECT_GE(read[entry.first], wanted->second)
            << entry.first << ": " << read[entry.first] << " of " << entry.second << " read";
        std::printf("%-16s %d of %d\n", entry.first.c_str(), read[entry.first], entry.second);
    }
}

} // namespace
