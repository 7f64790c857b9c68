// Settings file: the text written, the reading rules, and saving that never loses the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "../../property/prop_io.h"
#include "../../property/prop_store.h"
#include "kw_property.h"
#include "settings_text.h"
#include "special_files.h"
#include "support/io_faults.h"

namespace {

// A small list shaped like the device's: typed settings with ranges in a few sections.
struct Row {
    int index;
    const char* section;
    const char* name;
    const char* type;
    int minimum, maximum;
    const char* value;
};
// Made in this order; GLOBALS lists its keys by index all the same (OFFSET before LEDS).
const Row rows[] = {
    {0, "GLOBALS", "EXPOSE", "i", 0, 1000000, "20000"},
    {1, "GLOBALS", "GAIN", "i", 0, 255, "0"},
    {2, "GLOBALS", "RATIO", "i", 0, 255, "0"},
    {4, "GLOBALS", "LEDS", "x", 0, 255, "0"},
    {3, "GLOBALS", "OFFSET", "i", -256, 255, "0"},
    {9, "GLOBALS", "LOCKED", "i", 0, 9, "1"},
    {6, "LINESCAN", "SC_WIMG", "s", 0, 0, "sc_wimg.pgm"},
    {5, "IMAGE", "IWIDTH", "i", 64, 640, "640"},
    {7, "BAYER", "DIG_GAIN", "d", 0, 20, "1.000000000000000"},
    {8, "RLE", "RLE_ENABLE", "i", 0, 1, "0"},
};
const char* const written_sections =
    "\n[GLOBALS]\nEXPOSE=20000\nGAIN=0\nRATIO=0\nOFFSET=0\nLEDS=0x0\nLOCKED=1\n"
    "\n[LINESCAN]\nSC_WIMG=sc_wimg.pgm\n"
    "\n[IMAGE]\nIWIDTH=640\n"
    "\n[BAYER]\nDIG_GAIN=1.000\n"
    "\n[RLE]\nRLE_ENABLE=0\n"
    "\n[EMPTY]\n";

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The names in `folder` but "." and "..".
std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    // readdir64: on the 32-bit target, plain readdir fails on 64-bit directory offsets.
    for (dirent64* e; d != nullptr && (e = readdir64(d)) != nullptr;)
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    if (d != nullptr) closedir(d);
    return names;
}

const char* const first_line = "## KALDERO - zqProp file\n";

class PropFile : public ::testing::Test {
protected:
    void SetUp() override {
        list = prop_make_new_prop_list(12, 10);
        ASSERT_GE(list, 0);
        for (const Row& row : rows) {
            int path = prop_make_new_path(list, row.section);
            ASSERT_EQ(prop_make_new_prop(list, path, row.index, row.name, 0), row.index);
            prop_set_sprop(list, row.index, PROP_VALUE, row.value);
            if (row.type[0] != 's') {
                prop_set_iprop(list, row.index, PROP_MIN, row.minimum);
                prop_set_iprop(list, row.index, PROP_MAX, row.maximum);
            }
            prop_set_sprop(list, row.index, PROP_ATTRIBUTE, "rw");
            prop_set_sprop(list, row.index, PROP_TYPE, row.type);
        }
        prop_set_sprop(list, 9, PROP_ATTRIBUTE, "ro");
        prop_make_new_path(list, "EMPTY");

        char pattern[] = "/tmp/kwprop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }

    void TearDown() override {
        io_faults::disarm();
        prop_free_prop_list(list);
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string value(const char* key) const {
        const char* text = prop_get_sprop(list, prop_find_prop(list, key), PROP_VALUE);
        return text != nullptr ? text : "(null)";
    }

    // What write_file puts into a stream.
    std::string written(int count, char** names, int section_count) const {
        FILE* stream = std::tmpfile();
        EXPECT_EQ(write_file(list, stream, count, names, section_count), 0);
        std::string text;
        std::rewind(stream);
        for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
        std::fclose(stream);
        return text;
    }
    std::string written() const {
        return written(12, prop_list_table[list].section_names, prop_last_path + 1);
    }

    int read_text(const std::string& text, int flags = 0) {
        FILE* stream = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), stream);
        std::rewind(stream);
        int result = read_file(list, stream, flags);
        std::fclose(stream);
        return result;
    }

    std::vector<std::string> folder() const { return folder_names(dir); }

    int list = -1;
    std::string dir;
};

TEST_F(PropFile, WritesHeaderAndSectionsByIndex) {
    std::string text = written();
    EXPECT_EQ(without_stamp(text), std::string(first_line) + written_sections);
    EXPECT_EQ(text.rfind(first_line, 0), 0u);
    expect_build_stamp(text);
}

TEST_F(PropFile, KeyLinesByType) {
    struct {
        const char* name;
        const char* type;  // null: untyped
        const char* value; // null: none
        const char* line;
    } const cases[] = {
        {"NOVALUE", "i", nullptr, "NOVALUE="},
        {"NOTANUMBER", "i", "abc", "NOTANUMBER="},
        {"HEXBAD", "x", "", "HEXBAD="},
        {"HEXNEG", "x", "-1", "HEXNEG=0xffffffff"},
        {"HEXTEXT", "x", "0x1F", "HEXTEXT=0x1f"},
        {"ROUNDED", "d", "2.0006", "ROUNDED=2.001"},
        {"NEGATIVE", "d", "-0.5", "NEGATIVE=-0.500"},
        {"UNTYPED", nullptr, " as is ", "UNTYPED= as is "},
        {"ODDTYPE", "q", "42 ", "ODDTYPE=42 "},
        {"TEXTNONE", "s", nullptr, "TEXTNONE="},
    };
    prop_free_prop_list(list);
    list = prop_make_new_prop_list(16, 0);
    int path = prop_make_new_path(list, "MORE");
    std::string expected = std::string(first_line) + "\n[MORE]\n";
    for (const auto& c : cases) {
        int index = prop_make_new_prop(list, path, -1, c.name, 0);
        ASSERT_GE(index, 0);
        if (c.value != nullptr) prop_set_sprop(list, index, PROP_VALUE, c.value);
        if (c.type != nullptr) prop_set_sprop(list, index, PROP_TYPE, c.type);
        expected += std::string(c.line) + "\n";
    }
    // A property that has lost its section is not written; an empty section is.
    int orphan = prop_make_new_prop(list, path, -1, "ORPHAN", 0);
    prop_free_prop(list, orphan);
    prop_set_sprop(list, orphan, PROP_NAME, "ORPHAN");
    prop_set_sprop(list, orphan, PROP_VALUE, "unsaved");
    prop_make_new_path(list, "LATER");
    expected += "\n[LATER]\n";
    EXPECT_EQ(without_stamp(written(16, prop_list_table[list].section_names, 2)), expected);
}

TEST_F(PropFile, WriteFileTakesTheCountsItIsGiven) {
    char* names[] = {const_cast<char*>("IMAGE"), const_cast<char*>("GLOBALS")};
    EXPECT_EQ(without_stamp(written(3, names, 2)),
              std::string(first_line) + "\n[IMAGE]\n\n[GLOBALS]\nEXPOSE=20000\nGAIN=0\nRATIO=0\n");
    EXPECT_EQ(without_stamp(written(99, names, 1)),
              std::string(first_line) + "\n[IMAGE]\nIWIDTH=640\n");
    EXPECT_EQ(write_file(list, nullptr, 12, names, 2), 0);
    FILE* stream = std::tmpfile();
    EXPECT_EQ(write_file(-1, stream, 12, names, 2), -1);
    EXPECT_EQ(std::ftell(stream), 0);
    std::fclose(stream);
}

TEST_F(PropFile, ReadingRules) {
    const std::string long_value(300, 'a');
    struct Case {
        const char* what;
        std::string text;
        int result;
        std::vector<std::pair<const char*, std::string>> values;
    } const cases[] = {
        {"clamped to the maximum", "EXPOSE=5000000\n", 0, {{"EXPOSE", "1000000"}}},
        {"clamped to the minimum", "OFFSET=-999\n", 0, {{"OFFSET", "-256"}}},
        {"hexadecimal, stored as decimal", "LEDS=0x1F\n", 0, {{"LEDS", "31"}}},
        {"octal", "GAIN=010\n", 0, {{"GAIN", "8"}}},
        {"blanks around = make another key",
         "GAIN=1\nEXPOSE = 100\nRATIO=2\n",
         -1,
         {{"GAIN", "1"}, {"EXPOSE", "20000"}, {"RATIO", "0"}}},
        {"line starting with blanks skipped", "  EXPOSE=100\n", 0, {{"EXPOSE", "20000"}}},
        {"line starting with a tab skipped", "\tEXPOSE=100\n", 0, {{"EXPOSE", "20000"}}},
        {"key under another section", "[GLOBALS]\nIWIDTH=320\n", 0, {{"IWIDTH", "320"}}},
        {"empty value counts as 0", "EXPOSE=\nIWIDTH=\n", 0, {{"EXPOSE", "0"}, {"IWIDTH", "64"}}},
        {"last line without line feed", "GAIN=3\nRLE_ENABLE=1", 0, {{"RLE_ENABLE", "1"}}},
        {"line without = ignored",
         "GAIN=5\nnonsense\nRATIO=6\n",
         0,
         {{"GAIN", "5"}, {"RATIO", "6"}}},
        {"unknown key ends the read",
         "GAIN=5\nGIAN=6\nRATIO=7\n",
         -1,
         {{"GAIN", "5"}, {"RATIO", "0"}}},
        {"key names are case-sensitive", "gain=5\n", -1, {{"GAIN", "0"}}},
        {"carriage return kept in a text",
         "SC_WIMG=white.pgm\r\n",
         6,
         {{"SC_WIMG", "white.pgm\r"}}},
        {"carriage return ends a number", "GAIN=7\r\n", 0, {{"GAIN", "7"}}},
        {"text value answers its index", "SC_WIMG=w.pgm\n", 6, {{"SC_WIMG", "w.pgm"}}},
        {"comment after a text value", "SC_WIMG=w.pgm\n# done\n", 0, {{"SC_WIMG", "w.pgm"}}},
        {"double with three decimals", "DIG_GAIN=2.500\n", 0, {{"DIG_GAIN", "2.500000000000000"}}},
        {"double clamped", "DIG_GAIN=99\n", 0, {{"DIG_GAIN", "20.000000000000000"}}},
        {"nan counts as 0", "DIG_GAIN=nan\n", 0, {{"DIG_GAIN", "0.000000000000000"}}},
        {"empty file", "", -1, {}},
        {"comments only", "## one\n# two\n", 0, {}},
        {"empty lines only", "\n\n", 0, {}},
        {"section line only", "[GLOBALS]\n", -1, {}},
        {"first line without =, then keys", "nonsense\nGAIN=4\n", 0, {{"GAIN", "4"}}},
        {"read-only value ends the read",
         "LOCKED=5\nGAIN=9\n",
         -6,
         {{"LOCKED", "1"}, {"GAIN", "0"}}},
        {"a long line is read as several",
         "SC_WIMG=" + long_value + "\nGAIN=2\n",
         0,
         {{"SC_WIMG", long_value.substr(0, 255 - 8)}, {"GAIN", "2"}}},
        {"only the first = splits", "SC_WIMG=a=b\n", 6, {{"SC_WIMG", "a=b"}}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        EXPECT_EQ(read_text(c.text), c.result) << c.what;
        for (const auto& [key, expected] : c.values) EXPECT_EQ(value(key), expected) << c.what;
    }
}

// The reader takes 255 characters of a line; the rest of a longer line is skipped whatever it
// holds, so that a long comment stays a comment and a long value does not spill into a key.
TEST_F(PropFile, RestOfAnOverlongLineIsSkipped) {
    const std::string comment = "#" + std::string(254, 'c') + "EXPOSE=7\n"; // 263 characters
    const std::string long_value(247, 'v');
    EXPECT_GE(
        read_text("[GLOBALS]\n" + comment + "SC_WIMG=" + long_value + "GAIN=99\n" + "RATIO=3\n"),
        0);
    EXPECT_EQ(value("EXPOSE"), "20000");
    EXPECT_EQ(value("GAIN"), "0");
    EXPECT_EQ(value("SC_WIMG"), long_value);
    EXPECT_EQ(value("RATIO"), "3");
    // A line of exactly 255 characters and its line feed loses nothing after it.
    EXPECT_GE(read_text("SC_WIMG=" + long_value + "\nGAIN=5\n"), 0);
    EXPECT_EQ(value("GAIN"), "5");
}

TEST_F(PropFile, FlagOneCreatesUnknownKeysInTheCurrentSection) {
    EXPECT_EQ(read_text("[EXTRA]\nNEWKEY=5\n[IMAGE]\nOTHER=x\nGAIN=3\n", PROP_READ_NEW_KEYS), 0);
    EXPECT_EQ(prop_find_prop(list, "NEWKEY"), 10);
    EXPECT_EQ(value("NEWKEY"), "5");
    EXPECT_EQ(prop_get_sprop(list, 10, PROP_SECTION), std::string("EXTRA"));
    EXPECT_EQ(prop_get_sprop(list, 11, PROP_SECTION), std::string("IMAGE"));
    EXPECT_EQ(value("GAIN"), "3");
    // The list is full now.
    EXPECT_EQ(read_text("THIRD=1\n", PROP_READ_NEW_KEYS), -5);
}

TEST_F(PropFile, WrittenFileReadsBackIntoTheSameValues) {
    prop_set_iprop(list, 0, PROP_VALUE, 123456);
    prop_set_iprop(list, 4, PROP_VALUE, 0xab);
    prop_set_fprop(list, 7, PROP_VALUE, 2.34567);
    prop_set_sprop(list, 6, PROP_VALUE, "other.pgm");
    ASSERT_EQ(prop_write_to_file(list, path("a.ddc").c_str(), 0), 0);
    std::string text = read_all(path("a.ddc"));
    EXPECT_EQ(text, written());
    EXPECT_NE(text.find("LEDS=0xab\n"), std::string::npos);

    TearDown();
    SetUp();
    ASSERT_EQ(prop_write_to_file(list, path("b.ddc").c_str(), 0), 0); // defaults
    EXPECT_EQ(write_text(path("a.ddc"), text), true);
    prop_set_sprop(list, 9, PROP_ATTRIBUTE, "rw"); // a read-only key would end the read
    EXPECT_EQ(prop_read_from_file(list, path("a.ddc").c_str(), 0), 0);
    EXPECT_EQ(value("EXPOSE"), "123456");
    EXPECT_EQ(value("LEDS"), "171");
    EXPECT_EQ(value("DIG_GAIN"), "2.346000000000000");
    EXPECT_EQ(value("SC_WIMG"), "other.pgm");
}

// The longest value a setter takes comes back whole from the file, and so does every key
// after it; a refused one leaves the file as it was.
TEST_F(PropFile, LongestValueReadsBackWithTheKeysAfterIt) {
    const std::string longest(255 - 8, 'w');
    ASSERT_EQ(prop_set_sprop(list, 6, PROP_VALUE, longest.c_str()), 0);
    ASSERT_EQ(prop_set_sprop(list, 6, PROP_VALUE, (longest + "w").c_str()), -4);
    ASSERT_EQ(prop_set_sprop(list, 6, PROP_VALUE, "w.pgm\nIWIDTH=64"), -4);
    prop_set_iprop(list, 5, PROP_VALUE, 320);
    prop_set_iprop(list, 8, PROP_VALUE, 1);
    ASSERT_EQ(prop_write_to_file(list, path("a.ddc").c_str(), 0), 0);
    const std::string text = read_all(path("a.ddc"));

    TearDown();
    SetUp();
    ASSERT_TRUE(write_text(path("a.ddc"), text));
    prop_set_sprop(list, 9, PROP_ATTRIBUTE, "rw");
    EXPECT_GE(prop_read_from_file(list, path("a.ddc").c_str(), 0), 0);
    EXPECT_EQ(value("SC_WIMG"), longest);
    EXPECT_EQ(value("IWIDTH"), "320");
    EXPECT_EQ(value("RLE_ENABLE"), "1");
}

TEST_F(PropFile, MissingFilesAndBadArguments) {
    EXPECT_EQ(prop_read_from_file(list, nullptr, 0), -1);
    EXPECT_EQ(prop_read_from_file(list, path("absent.ddc").c_str(), 0), -1);
    EXPECT_EQ(read_file(list, nullptr, 0), -1);
    EXPECT_EQ(prop_write_to_file(list, nullptr, 0), -1);
    EXPECT_EQ(prop_write_to_file(list, "", 0), -1);
    EXPECT_EQ(prop_write_to_file(list, path("no/such/folder.ddc").c_str(), 0), -1);
    EXPECT_EQ(prop_write_to_file(list + 1, path("x.ddc").c_str(), 0), -1);
    ASSERT_EQ(mkdir(path("folder.ddc").c_str(), 0755), 0);
    EXPECT_EQ(prop_write_to_file(list, path("folder.ddc").c_str(), 0), -1);
    struct stat st;
    EXPECT_EQ(stat(path("folder.ddc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(folder(), std::vector<std::string>{"folder.ddc"});
}

TEST_F(PropFile, FailedSaveKeepsTheOldFile) {
    const std::string old_text = "## an older settings file\n\n[GLOBALS]\nEXPOSE=1\n";
    const size_t full = written().size();
    for (size_t allowed : {size_t{0}, size_t{10}, full / 2, full - 1}) {
        ASSERT_TRUE(write_text(path("camera.ddc"), old_text));
        io_faults::armed faults;
        io_faults::fail_writes_after(allowed);
        EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), -1) << allowed;
        io_faults::disarm();
        EXPECT_EQ(read_all(path("camera.ddc")), old_text) << allowed;
        EXPECT_EQ(folder(), std::vector<std::string>{"camera.ddc"}) << allowed;
    }
    // Data that never reaches the disk is a failed save as well.
    {
        io_faults::armed faults;
        io_faults::fail_next_fsync();
        EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), -1);
    }
    EXPECT_EQ(read_all(path("camera.ddc")), old_text);
    EXPECT_EQ(folder(), std::vector<std::string>{"camera.ddc"});
    // With every byte let through the same save succeeds.
    {
        io_faults::armed faults;
        io_faults::fail_writes_after(full);
        EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), 0);
    }
    EXPECT_EQ(read_all(path("camera.ddc")), written());
    EXPECT_EQ(folder(), std::vector<std::string>{"camera.ddc"});
}

// A file held for changing is read whole also when the first look at it went wrong: refused
// to the reader (EACCES) and then renamed away before the writer's open (ENOENT), the file is
// looked at again, and the one opened then is read.
TEST_F(PropFile, FileOpenedOnASecondLookIsRead) {
    const std::string text = "## the file opened on the second look\n";
    ASSERT_TRUE(write_text(path("camera.ddc"), text));
    io_faults::armed faults;
    io_faults::fail_opens(path("camera.ddc").c_str(), {EACCES, ENOENT});
    prop_locked_file file;
    ASSERT_TRUE(file.open(path("camera.ddc").c_str(), true)) << prop_io_reason();
    io_faults::disarm();
    std::string read;
    EXPECT_TRUE(file.content(read)) << prop_io_reason();
    EXPECT_EQ(read, text);
    std::FILE* stream = file.stream();
    ASSERT_NE(stream, nullptr) << prop_io_reason();
    std::fclose(stream);
}

// A save killed before its rename, or a ".bak" copy killed before its own, leaves its new
// file, under a name of its own kind, behind: the next save removes it, but never a file that
// a save or a copy still holds or one of another name.
TEST_F(PropFile, SaveRemovesWhatAnInterruptedSaveLeft) {
    ASSERT_TRUE(write_text(path("camera.ddc"), "## old\n"));
    ASSERT_TRUE(write_text(path("camera.ddc.tmp.0badc0de"), "## half a settings fi"));
    ASSERT_TRUE(write_text(path("camera.ddc.bak.tmp.0badc0de"), "## half a cop"));
    ASSERT_TRUE(write_text(path("camera.ddc.tmp.0123abcd"), "## a save in progress"));
    ASSERT_TRUE(write_text(path("camera.ddc.bak.tmp.0123abcd"), "## a copy in progress"));
    ASSERT_TRUE(write_text(path("camera.ddc.tmp"), "## not of this kind"));
    ASSERT_TRUE(write_text(path("camera.ddc.bak.tmp.0BADC0DE"), "## not of this kind"));
    std::vector<int> held;
    for (const char* busy : {"camera.ddc.tmp.0123abcd", "camera.ddc.bak.tmp.0123abcd"}) {
        held.push_back(open(path(busy).c_str(), O_RDONLY));
        ASSERT_GE(held.back(), 0);
        ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
    }
    EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), 0);
    for (int fd : held) close(fd);
    EXPECT_EQ(read_all(path("camera.ddc")), written());
    std::vector<std::string> names = folder();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"camera.ddc", "camera.ddc.bak.tmp.0123abcd",
                                               "camera.ddc.bak.tmp.0BADC0DE", "camera.ddc.tmp",
                                               "camera.ddc.tmp.0123abcd"}));
}

// Something planted beside the file under the name that earlier saves wrote to is never
// written through: the save goes into a new file of its own, and what was planted stays.
TEST_F(PropFile, SaveDoesNotWriteThroughWhatIsPlantedBesideTheFile) {
    ASSERT_TRUE(write_text(path("victim"), "keep\n"));
    const struct {
        const char* what;
        int (*plant)(const std::string& victim, const std::string& temp);
    } cases[] = {
        {"symbolic link",
         [](const std::string& v, const std::string& t) { return symlink(v.c_str(), t.c_str()); }},
        {"hard link",
         [](const std::string& v, const std::string& t) { return link(v.c_str(), t.c_str()); }},
        {"FIFO", [](const std::string&, const std::string& t) { return mkfifo(t.c_str(), 0666); }},
        {"folder", [](const std::string&, const std::string& t) { return mkdir(t.c_str(), 0755); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(write_text(path("camera.ddc"), "## old\n"));
        ASSERT_EQ(c.plant(path("victim"), path("camera.ddc.tmp")), 0) << c.what;
        EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), 0) << c.what;
        EXPECT_EQ(read_all(path("camera.ddc")), written()) << c.what;
        EXPECT_EQ(read_all(path("victim")), "keep\n") << c.what;
        struct stat st;
        EXPECT_EQ(lstat(path("camera.ddc.tmp").c_str(), &st), 0) << c.what;
        std::string command = "rm -rf '" + path("camera.ddc.tmp") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
}

TEST_F(PropFile, NameOfTheLongestLengthIsSaved) {
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".ddc";
    EXPECT_EQ(prop_write_to_file(list, path(name).c_str(), 0), 0);
    EXPECT_EQ(read_all(path(name)), written());
    EXPECT_EQ(folder(), std::vector<std::string>{name});
    // A save that fails part-way leaves that file as it was, and nothing beside it.
    const std::string saved = read_all(path(name));
    {
        io_faults::armed faults;
        io_faults::fail_writes_after(10);
        EXPECT_EQ(prop_write_to_file(list, path(name).c_str(), 0), -1);
    }
    EXPECT_EQ(read_all(path(name)), saved);
    EXPECT_EQ(folder(), std::vector<std::string>{name});
}

TEST_F(PropFile, SaveKeepsModeAndLinks) {
    ASSERT_TRUE(write_text(path("real.ddc"), "old\n"));
    ASSERT_EQ(chmod(path("real.ddc").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.ddc", path("link.ddc").c_str()), 0);
    EXPECT_EQ(prop_write_to_file(list, path("link.ddc").c_str(), 0), 0);
    struct stat st;
    ASSERT_EQ(lstat(path("link.ddc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path("real.ddc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_all(path("real.ddc")), written());
}

// A file with a second name stays one file: both names show the new text.
TEST_F(PropFile, SaveKeepsHardLinks) {
    ASSERT_TRUE(write_text(path("camera.ddc"), "## old\n"));
    ASSERT_EQ(link(path("camera.ddc").c_str(), path("other-name.ddc").c_str()), 0);
    struct stat before, after;
    ASSERT_EQ(stat(path("camera.ddc").c_str(), &before), 0);
    EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), 0);
    ASSERT_EQ(stat(path("camera.ddc").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(read_all(path("other-name.ddc")), written());

    // Written in place, a save that fails part-way puts the old text back.
    ASSERT_TRUE(write_text(path("camera.ddc"), "## old\n"));
    const size_t full = written().size();
    for (size_t allowed : {size_t{0}, size_t{3}, full / 2, full - 1}) {
        io_faults::armed faults;
        io_faults::fail_writes_after(allowed);
        EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), -1) << allowed;
        io_faults::disarm();
        EXPECT_EQ(read_all(path("other-name.ddc")), "## old\n") << allowed;
    }
}

// Where a rename cannot replace the file (a file mounted on its own answers EBUSY, another
// file system EXDEV), the file is written in place rather than not at all.
TEST_F(PropFile, RefusedRenameSavesInPlace) {
    for (int error : {EBUSY, EXDEV, EPERM}) {
        ASSERT_TRUE(write_text(path("camera.ddc"), "## old\n"));
        struct stat before, after;
        ASSERT_EQ(stat(path("camera.ddc").c_str(), &before), 0);
        {
            io_faults::armed faults;
            io_faults::fail_renames(error);
            EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), 0) << error;
        }
        EXPECT_EQ(read_all(path("camera.ddc")), written()) << error;
        ASSERT_EQ(stat(path("camera.ddc").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << error;
        EXPECT_EQ(folder(), std::vector<std::string>{"camera.ddc"}) << error;
    }
}

// Only a regular file is a settings file: a device, a FIFO or a folder under the name (or a
// link to one) is neither read nor replaced, and nothing waits on it.
TEST_F(PropFile, OnlyRegularFilesAreReadOrWritten) {
    ASSERT_EQ(symlink("/dev/zero", path("zero.ddc").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", path("null.ddc").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo.ddc").c_str(), 0666), 0);
    ASSERT_EQ(symlink("fifo.ddc", path("fifo-link.ddc").c_str()), 0);
    ASSERT_EQ(mkdir(path("folder.ddc").c_str(), 0755), 0);
    for (const char* name : {"zero.ddc", "null.ddc", "fifo.ddc", "fifo-link.ddc", "folder.ddc"}) {
        EXPECT_EQ(prop_read_from_file(list, path(name).c_str(), 0), -1) << name;
        EXPECT_EQ(prop_write_to_file(list, path(name).c_str(), 0), -1) << name;
    }
    expect_planted_files_intact(dir);
    EXPECT_EQ(folder().size(), 5u);
}

// Runs `body` in a child process as an unprivileged user (nobody when the test runs as root,
// else the test's own user) and answers its exit code; -1 when there is no such user.
int as_unprivileged(const std::function<int()>& body, uid_t* uid = nullptr, gid_t* gid = nullptr) {
    uid_t user = geteuid();
    gid_t group = getegid();
    if (user == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || nobody->pw_uid == 0) return -1;
        user = nobody->pw_uid;
        group = nobody->pw_gid;
    }
    if (uid != nullptr) *uid = user;
    if (gid != nullptr) *gid = group;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
            _exit(99);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 98;
    return WEXITSTATUS(status);
}

// A writable file in a folder that its user may not write: saved in place.  The same for a
// file of another user in a sticky folder, where the rename is refused.
TEST_F(PropFile, WritableFileInAFolderThatMayNotBeWrittenIsSaved) {
    uid_t user = 0;
    gid_t group = 0;
    const std::string locked = path("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string file = locked + "/camera.ddc";
    ASSERT_TRUE(write_text(file, "## old\n"));
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "no unprivileged user to run as";
        ASSERT_EQ(chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const std::string expected = written();
    const int saved = as_unprivileged(
        [&] { return prop_write_to_file(list, file.c_str(), 0) == 0 ? 0 : 1; }, &user, &group);
    chmod(locked.c_str(), 0755);
    if (saved == -1) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(read_all(file), expected);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);

    // Sticky folder: the file belongs to another user than the one saving it.
    if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
    const std::string sticky = path("sticky");
    ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string theirs = sticky + "/camera.ddc";
    ASSERT_TRUE(write_text(theirs, "## old\n"));
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    EXPECT_EQ(
        as_unprivileged([&] { return prop_write_to_file(list, theirs.c_str(), 0) == 0 ? 0 : 1; }),
        0);
    EXPECT_EQ(read_all(theirs), expected);
    ASSERT_EQ(stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(folder_names(sticky), std::vector<std::string>{"camera.ddc"});
}

// A file that neither the folder nor the file lets its user write is not saved, and says so.
TEST_F(PropFile, FileThatMayNotBeWrittenIsNotSaved) {
    ASSERT_TRUE(write_text(path("camera.ddc"), "## old\n"));
    ASSERT_EQ(chmod(path("camera.ddc").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const int saved = as_unprivileged(
        [&] { return prop_write_to_file(list, path("camera.ddc").c_str(), 0) == -1 ? 0 : 1; });
    chmod(dir.c_str(), 0700);
    if (saved == -1) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(read_all(path("camera.ddc")), "## old\n");
}

// Root saving another user's file keeps its owner, group and mode.
TEST_F(PropFile, SaveByRootKeepsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no other user";
    ASSERT_TRUE(write_text(path("camera.ddc"), "## old\n"));
    ASSERT_EQ(chown(path("camera.ddc").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(path("camera.ddc").c_str(), 0604), 0);
    EXPECT_EQ(prop_write_to_file(list, path("camera.ddc").c_str(), 0), 0);
    struct stat st;
    ASSERT_EQ(stat(path("camera.ddc").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(read_all(path("camera.ddc")), written());
}

} // namespace
