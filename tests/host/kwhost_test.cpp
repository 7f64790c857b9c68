// kwhost as a user runs it: the built program with arguments, standard input and a working
// folder of its own, judged by its exit code, its output and the files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "code128_symbol.h"
#include "gs1_element.h"
#include "kw_reader.h"
#include "label.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp below, so that kwhost
// runs with the same environment as the test.
extern char** environ;

namespace {

// Reads in binary, so NUL and line-end bytes arrive unchanged. A file that cannot be opened gives
// an empty string rather than an error, so the comparison that follows is what fails.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so a
// kwhost started on the next line finds the whole text in the file.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What one run left behind. The exit code stays at -1 when the program could not be started, a
// value that no test expects.
struct run_result {
    int exit_code = -1;
    std::string out, err;
};

// Gives each test a new folder, and a way to run kwhost and collect its result. Tests name their
// files through path(), so they cannot meet the files of another test or of a run in parallel.
class KwhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kwhost-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Removes whatever a test left, FIFOs and symbolic links included. A link is deleted
        // itself and not followed, which matters for the test that links to /dev/full.
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Runs kwhost (under the target's emulator when cross-built) with `args`.
    run_result kwhost(const std::vector<std::string>& args, const std::string& input = "") {
        std::vector<std::string> argv;
        // The emulator command is split at blanks, so it can carry options of its own. When it is
        // empty no word is added, and kwhost itself becomes the first argument and the program to
        // start.
        std::istringstream emulator(KW_EMULATOR);
        for (std::string word; emulator >> word;) argv.push_back(word);
        argv.push_back(KW_KWHOST);
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> c_argv;
        // The pointers refer to the characters inside argv, so they are taken only once argv is
        // complete; adding a string later could move the strings and leave the pointers dangling.
        for (std::string& a : argv) c_argv.push_back(&a[0]);
        c_argv.push_back(nullptr);

        // Files instead of pipes: the child can write any amount without waiting for a reader.
        // Each run in the same test overwrites them, so their content is copied into the result
        // before returning.
        const std::string in = path(".stdin"), out = path(".stdout"), err = path(".stderr");
        write_file(in, input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        run_result result;
        pid_t pid = 0;
        // Searches PATH when the name has no slash, so an emulator may be given by its bare name.
        // The error number is the return value, not errno.
        int spawned = posix_spawnp(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << "cannot run " << c_argv[0];
        // Without a child there is nothing to wait for, and waitpid with a pid of 0 would mean any
        // child of the process group.
        if (spawned != 0) return result;
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        // A run ended by a signal is given as 128 plus its number, as shells do: an abort, signal
        // 6, gives 134. A crash can therefore not pass for one of the exit codes 0 to 3 that the
        // tests expect.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = read_file(out);
        result.err = read_file(err);
        return result;
    }

    std::string dir;
};

// Three runs share one working folder: the first creates the settings, the second reads them back,
// and the third gets a settings file written by the test.
TEST_F(KwhostTest, DemoFromAFreshWorkingFolderReadsTheLabel) {
    const std::string work = path("demo/work"); // made by the demo
    run_result first = kwhost({"demo", "--dir", work});
    // The later checks need the files of this run, so a failure stops the test here and shows both
    // outputs.
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    EXPECT_TRUE(contains(first.out, "created with the defaults"));
    EXPECT_TRUE(contains(first.out, "Capture window width"));
    EXPECT_TRUE(contains(first.out, "GS1 reading:  (01)09501101530003(17)140704(10)AB-123"));
    EXPECT_TRUE(contains(first.out, "check character: held"));
    EXPECT_TRUE(contains(first.out, "reversed: no"));
    EXPECT_TRUE(contains(first.out, "decode time:"));
    // The 15 bytes are the whole PGM header: 3 for the magic line, 8 for the size line and 4 for
    // the maximum.
    EXPECT_EQ(read_file(work + "/grab.pgm").compare(0, 15, "P5\n640 480\n255\n"), 0);
    // The line feeds on both sides make this match a whole line, so neither a longer key nor a
    // longer value such as 200000 would do.
    EXPECT_TRUE(contains(read_file(work + "/demo.ddc"), "\nEXPOSE=20000\n"));

    // Again, with the settings that the first run wrote back, and the label turned.
    run_result second = kwhost({"demo", "--dir", work, "--reverse"});
    ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
    EXPECT_TRUE(contains(second.out, "demo.ddc (read)"));
    EXPECT_TRUE(contains(second.out, "reversed: yes"));

    // A camera that sees only part of the label cannot read it, and says so.
    write_file(work + "/demo.ddc", "## settings\nIWIDTH=200\n");
    // The file now holds only the width, and the picture shows 200 columns instead of 640. Exit
    // code 1 stands for a label that was not read, as opposed to 3 for an input that could not be
    // used.
    run_result narrow = kwhost({"demo", "--dir", work});
    EXPECT_EQ(narrow.exit_code, 1);
    EXPECT_TRUE(contains(narrow.err, "not read correctly"));
}

// A round trip through two separate processes: encode writes the picture and decode must recover
// the same elements from it. Refused input is tried at the end.
TEST_F(KwhostTest, EncodeThenDecodeAtSmallAndLargeModules) {
    struct row {
        const char* module;
        bool reverse;
    };
    // A module of 1.5 pixels puts edges between pixels, so it is tried in both directions; the
    // large module is tried turned only.
    const row rows[] = {{"1.5", false}, {"1.5", true}, {"8", true}};
    for (const row& r : rows) {
        // The data is given with square brackets and comes back with round ones. The
        // variable-length element 10 stands before 17, so the reading also shows that the end of
        // the batch text was found.
        std::vector<std::string> args = {"encode",   "[01]09501101530003[10]B7[17]261231",
                                         "--out",    path("label.pgm"),
                                         "--module", r.module,
                                         "--height", "20"};
        if (r.reverse) args.push_back("--reverse");
        run_result encoded = kwhost(args);
        ASSERT_EQ(encoded.exit_code, 0) << encoded.err;
        run_result decoded = kwhost({"decode", path("label.pgm"), "--json"});
        // Checked with ASSERT, because the JSON fields below mean nothing when the run failed.
        ASSERT_EQ(decoded.exit_code, 0) << decoded.out << decoded.err;
        EXPECT_TRUE(contains(decoded.out, "\"gs1\": \"(01)09501101530003(10)B7(17)261231\""));
        EXPECT_TRUE(contains(decoded.out, "\"corners\": [[")) << decoded.out;
        EXPECT_TRUE(
            contains(decoded.out, r.reverse ? "\"reversed\": true" : "\"reversed\": false"));
    }
    // The last digit of the number is a check digit. Weights 3 and 1 in turn over 0950110153000
    // give 47, so 3 completes it to 50 and the 4 given here must be refused.
    run_result bad = kwhost({"encode", "(01)09501101530004", "--out", path("x.pgm")});
    EXPECT_EQ(bad.exit_code, 3);
    EXPECT_TRUE(contains(bad.err, "check digit"));
    // Labels larger than decode reads are refused before anything is written: too wide, or
    // within the width but over the pixel budget.
    for (const std::vector<std::string>& size :
         {std::vector<std::string>{"--module", "100", "--quiet", "100"},
          std::vector<std::string>{"--module", "40", "--height", "10000"}}) {
        // Both sizes write to the same name. It must not exist after either run, so a picture left
        // by the first would make the second fail as well.
        std::vector<std::string> command = {"encode", "(01)09501101530003(10)AB-123", "--out",
                                            path("big.pgm")};
        command.insert(command.end(), size.begin(), size.end());
        run_result big = kwhost(command);
        EXPECT_EQ(big.exit_code, 3) << size[1];
        EXPECT_TRUE(contains(big.err, "larger than decode reads")) << big.err;
        // The stream can only be opened when the file exists; that it cannot shows that no partial
        // picture was left.
        EXPECT_FALSE(std::ifstream(path("big.pgm")).good()) << size[1];
    }
}

// Looks into the drawn picture itself: its header must match the grey image, and one pixel must
// carry the colour of the reading.
TEST_F(KwhostTest, DecodeAnnotatesThePicture) {
    ASSERT_EQ(kwhost({"encode", "(10)AB-123", "--out", path("a.pgm"), "--height", "30"}).exit_code,
              0);
    run_result r = kwhost({"decode", path("a.pgm"), "--annotate", path("a.ppm")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "(rows 0 to 29)")) << r.out;
    // The picture has the image's size; row 20 read the symbol, so the pixel in its middle is
    // drawn in the first colour (the caption covers the top rows: there is no room below).
    const std::string grey = read_file(path("a.pgm"));
    // Takes the grey header after its magic number up to and including the maximum line. For
    // "P5\n200 30\n255\n" the maximum starts at 10, so 12 characters from index 2 give the
    // remaining header, 14 bytes with the new P6.
    const std::string header = "P6" + grey.substr(2, grey.find("255\n") + 2);
    const std::string picture = read_file(path("a.ppm"));
    // The pixel offset below is counted from the end of this header, so a different one has to
    // stop the test.
    ASSERT_EQ(picture.compare(0, header.size(), header), 0) << picture.substr(0, 20);
    // Skips the three bytes of the magic line; stoi then stops at the blank after the width.
    const int width = std::stoi(header.substr(3));
    // Three bytes per pixel. With a width of 200, row 20 and column 100 give pixel 4100, so the
    // colour starts 12300 bytes after the header.
    const std::size_t middle = header.size() + 3 * static_cast<std::size_t>(20 * width + width / 2);
    // The length is given because the colour begins with a zero byte; without it the expected
    // string would be empty.
    EXPECT_EQ(picture.substr(middle, 3), std::string("\x00\xdc\x00", 3));
    // A picture that cannot be written still leaves the reading printed, and says why.
    run_result unwritable =
        kwhost({"decode", path("a.pgm"), "--annotate", path("no/such/folder/a.ppm")});
    // The failed picture decides the exit code although the symbol was read; the reading still
    // goes to standard output.
    EXPECT_EQ(unwritable.exit_code, 3);
    EXPECT_TRUE(contains(unwritable.out, "(rows 0 to 29)")) << unwritable.out;
    EXPECT_TRUE(contains(unwritable.err, "No such file or directory")) << unwritable.err;
}

// Covers a symbol that is no GS1-128, a damaged file and a row selection outside the picture. Only
// the first counts as nothing read; the other two are input errors with exit code 3.
TEST_F(KwhostTest, PlainCode128SymbolIsRefused) {
    // The flag is true where the other tests want a GS1-128 symbol. Here it is false, and decode
    // has to refuse the symbol although it is drawn the same way.
    gs1::encoding plain = gs1::encode_code128("10AB-123", false);
    gs1::label_options options;
    options.height = 10;
    std::string error;
    ASSERT_TRUE(kw_reader::write_pgm(
        path("plain.pgm"), gs1::render_label(gs1::module_widths(plain.values), options), error));
    // The picture is only ten rows high. A minimum of one row keeps the height from being the
    // reason for the refusal.
    run_result r = kwhost({"decode", path("plain.pgm"), "--min-rows", "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, "no GS1-128 symbol read"));
    // The header announces 10 x 10 = 100 bytes of pixels, but only the five letters of "short"
    // follow.
    write_file(path("broken.pgm"), "P5\n10 10\n255\nshort");
    r = kwhost({"decode", path("broken.pgm")});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_TRUE(contains(r.err, "cut short"));
    // Rows count from 0, so a height of 10 makes 9 the last one and both rows asked for lie
    // outside.
    r = kwhost({"decode", path("plain.pgm"), "--rows", "10,11"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_TRUE(contains(r.err, "has rows 0 to 9 only")) << r.err;
}

// Runs a right and a wrong check value through both decode and decode-edges, in each check mode,
// since the mode may change the text but not the verdict on the symbol.
TEST_F(KwhostTest, SymbolWithAWrongCheckCharacterIsNoRead) {
    // Start C, FNC1, 10, 27: the check value 102 renders as nothing in code set C, and so does
    // the wrong 42 in the text "102742"; only the values tell them apart.
    const struct {
        int check;
        bool held;
    } rows[] = {{42, false}, {102, true}};
    for (const auto& row : rows) {
        gs1::label_options options;
        options.height = 10;
        std::string error;
        // The sum is 105 + 102 + 2*10 + 3*27 = 308, and 308 mod 103 = 102. That value is the right
        // one, and 42 is wrong.
        const std::vector<int> values = {105, 102, 10, 27, row.check};
        ASSERT_TRUE(kw_reader::write_pgm(
            path("label.pgm"), gs1::render_label(gs1::module_widths(values), options), error));
        for (const char* check : {"ignore", "verify", "strip"}) {
            SCOPED_TRACE(std::string(check) + ", check value " + std::to_string(row.check));
            run_result r = kwhost({"decode", path("label.pgm"), "--check", check});
            // decode treats a check that does not hold as no reading and exits with 1, even when
            // told to ignore the check character in the text.
            EXPECT_EQ(r.exit_code, row.held ? 0 : 1) << r.out << r.err;
            EXPECT_EQ(contains(r.out, "check character: held"), row.held) << r.out;
            std::string line;
            const std::vector<double> edges =
                gs1::edge_positions(gs1::module_widths(values), 1.5, 20.0);
            for (double e : edges) line += std::to_string(e) + " ";
            r = kwhost({"decode-edges", "--check", check}, line + "\n");
            // decode-edges exits with 0 in both cases; the verdict stands in the fields of the
            // line, which the next checks read.
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_TRUE(
                contains(r.out, row.held ? "\"check_held\": true" : "\"check_held\": false"))
                << r.out;
            // The GS1 reading appears only when the check held, so a caller cannot take elements
            // from a misread symbol.
            EXPECT_EQ(contains(r.out, "\"gs1\": \"(10)27\""), row.held) << r.out;
        }
    }
}

// Calls the image reader directly instead of starting kwhost, and asks for the particular fault in
// the message, so that a file refused for another reason does not pass.
TEST_F(KwhostTest, MalformedPgmImagesAreRefusedWithTheirFault) {
    struct row {
        const char* name;
        std::string content;
        const char* error;
    };
    // In the 16-bit row the two bytes 0x03 0xe9 form 1001, just one above the announced maximum of
    // 1000. In the row with letters the x stands for the second sample, and the message counts
    // from 1.
    const row rows[] = {
        {"header.pgm", "P5\n10\n", "header incomplete"},
        {"huge.pgm", "P5 32768 32768 255\n", "above the budget"},
        {"above.pgm", "P2\n3 1\n255\n1 2 999\n", "above the maximum 255"},
        {"above16.pgm", std::string("P5\n1 1\n1000\n\x03\xe9", 14), "above the maximum 1000"},
        {"letters.pgm", "P2\n3 1\n255\n1 x 3\n", "pixel 2 missing or not a grey level"},
    };
    for (const row& r : rows) {
        write_file(path(r.name), r.content);
        grey_image image;
        std::string error;
        EXPECT_FALSE(kw_reader::read_image_file(path(r.name), image, error)) << r.name;
        EXPECT_TRUE(contains(error, r.error)) << r.name << ": " << error;
    }
    grey_image image;
    std::string error;
    // The folder of the test stands in for a file that exists but holds no image data; it must
    // give an error and not an empty picture.
    EXPECT_FALSE(kw_reader::read_image_file(dir, image, error));
    EXPECT_TRUE(contains(error, "cannot read")) << error;
}

TEST_F(KwhostTest, ImagesAboveThePixelBudgetAreRefusedBeforeTheirPixels) {
    // Headers alone, announcing 32768 x 32768 pixels of 16 bits (2 GiB): the budget refuses
    // them before anything is made room for or read; a budget that takes them leaves them to
    // the size check.
    struct row {
        const char* name;
        const char* content;
        long long budget;
        const char* error;
    };
    // 32768 x 32768 is 1073741824 pixels, 16 times the default budget. The third row sets the
    // budget to exactly that number, passes it and fails only because the pixels are absent. The 4
    // x 2 picture has 8 pixels, one more than its budget of 7.
    const row rows[] = {
        {"huge5.pgm", "P5\n32768 32768\n65535\n", kw_reader::DEFAULT_MAX_PIXELS,
         "32768x32768 pixels is above the budget of 67108864 pixels"},
        {"huge2.pgm", "P2\n32768 32768\n65535\n", kw_reader::DEFAULT_MAX_PIXELS,
         "32768x32768 pixels is above the budget of 67108864 pixels"},
        {"huge5.pgm", "P5\n32768 32768\n65535\n", 1LL << 30, "cut short"},
        {"small.pgm", "P2\n4 2\n255\n1 2 3 4 5 6 7 8\n", 7, "4x2 pixels is above the budget"},
        {"noblank.pgm", "P5\n2 1\n255#ab", 8, "not followed by a single blank"},
    };
    for (const row& r : rows) {
        write_file(path(r.name), r.content);
        grey_image image;
        std::string error;
        EXPECT_FALSE(kw_reader::read_image_file(path(r.name), image, error, r.budget)) << r.name;
        EXPECT_TRUE(contains(error, r.error)) << r.name << ": " << error;
        // A refused image leaves the pixel buffer empty, so a caller who overlooks the result
        // finds no half-filled picture.
        EXPECT_TRUE(image.pixels.empty()) << r.name;
    }
    grey_image image;
    std::string error;
    // The file still lies in the folder from the loop above. Its 8 pixels equal the budget, which
    // shows that the limit itself is allowed.
    EXPECT_TRUE(kw_reader::read_image_file(path("small.pgm"), image, error, 8)) << error;
    // 16-bit samples over more than one piece of the reading: each one scaled where it stands.
    std::string wide = "P5\n300 200\n65535\n";
    // Both bytes of a sample are the same value v, so the sample is 257 * v. The maximum 65535 is
    // 257 * 255, and scaling to 8 bits gives back exactly v. The period of 251 makes samples moved
    // by a block of a round size stand out.
    for (int i = 0; i < 300 * 200; ++i) wide += std::string(2, static_cast<char>(i % 251));
    write_file(path("wide16.pgm"), wide);
    ASSERT_TRUE(kw_reader::read_image_file(path("wide16.pgm"), image, error)) << error;
    std::size_t misplaced = 0;
    // Wrong pixels are counted and compared once; a check on each of the 60000 could print as many
    // messages.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) misplaced += image.pixels[i] != i % 251;
    EXPECT_EQ(misplaced, 0u);

    // kwhost decode: the default budget, and --max-pixels to raise or lower it.
    run_result huge = kwhost({"decode", path("huge5.pgm")});
    EXPECT_EQ(huge.exit_code, 3);
    EXPECT_TRUE(contains(huge.err, "above the budget of 67108864 pixels")) << huge.err;
    ASSERT_EQ(kwhost({"encode", "(10)AB-123", "--out", path("a.pgm"), "--height", "10"}).exit_code,
              0);
    const std::string grey = read_file(path("a.pgm"));
    // Skips the magic line and reads the width, where stol stops at the blank. Times the height of
    // 10 asked for above, this is the number of pixels.
    const long pixels = std::stol(grey.substr(3)) * 10;
    // One pixel below the size is refused and the exact size is accepted just below. A budget of 0
    // is a bad argument, so it exits with 2 and not 3.
    run_result low = kwhost({"decode", path("a.pgm"), "--max-pixels", std::to_string(pixels - 1)});
    EXPECT_EQ(low.exit_code, 3);
    EXPECT_TRUE(contains(low.err, "above the budget of " + std::to_string(pixels - 1))) << low.err;
    EXPECT_EQ(kwhost({"decode", path("a.pgm"), "--max-pixels", std::to_string(pixels)}).exit_code,
              0);
    EXPECT_EQ(kwhost({"decode", path("a.pgm"), "--max-pixels", "0"}).exit_code, 2);
}

// Writes one input line for decode-edges: the edges of a GS1-128 symbol at 1.25 units per module
// from position 30, optionally mirrored or with a wrong check value.
std::string edge_line(const std::string& carried, bool reverse, bool wrong_check = false) {
    gs1::encoding e = gs1::encode_code128(carried, true);
    // Moves the check value on by one and wraps 102 to 0, so that it is wrong but still a value
    // with a pattern.
    if (wrong_check) e.values.back() = (e.values.back() + 1) % 103;
    std::vector<double> edges = gs1::edge_positions(gs1::module_widths(e.values), 1.25, 30.0);
    std::string line;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // Mirrors the positions about 400 and walks them from the back, so that they still
        // increase: edges at 30 and 32.5 become 367.5 and 370.
        double v = reverse ? 400.0 - edges[edges.size() - 1 - i] : edges[i];
        // Every third separator is a comma with a blank and the others are single blanks, so each
        // line also tests that both forms are accepted side by side.
        line += (i ? (i % 3 ? " " : ", ") : "") + std::to_string(v);
    }
    return line;
}

// One run gets eight lines, good and bad mixed. Each has to give its own object in the same order,
// and a bad line must not stop the ones behind it.
TEST_F(KwhostTest, DecodeEdgesWritesOneJsonObjectPerLine) {
    // The length of 5 keeps the NUL and what follows it; without it the string would end after
    // "12" and be a plain number.
    const std::string nul("12\0 3", 5);
    // In order: a symbol, the same mirrored, words, a wrong check value, a NUL, too few edges, a
    // symbol with control characters, and a hexadecimal number. The indexes 0 to 7 below follow
    // this order.
    const std::string input = edge_line("10AB-123", false) + "\n" + edge_line("10AB-123", true) +
                              "\n" + "hello world\n" + edge_line("10AB", false, true) + "\n" + nul +
                              "\n" + "1 2 3 4\n" + edge_line(std::string("A\0\x1f", 3), false) +
                              "\n" + "0x1p3 16\n";
    run_result r = kwhost({"decode-edges", "--check", "verify"}, input);
    // Lines that cannot be read do not change the exit code; they are reported only in their own
    // objects.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    // Must hold before the lines are indexed, as a shorter list would be read beyond its end.
    ASSERT_EQ(lines.size(), 8u) << r.out;
    EXPECT_TRUE(contains(lines[0], "\"success\": true, \"text\": \"10AB-123"));
    EXPECT_TRUE(contains(lines[0], "\"reversed\": false"));
    EXPECT_TRUE(contains(lines[0], "\"gs1\": \"(10)AB-123\""));
    EXPECT_TRUE(contains(lines[0], "2331112\", \"decode_time_us\"")); // ends with the stop
    EXPECT_TRUE(contains(lines[1], "\"reversed\": true"));
    EXPECT_TRUE(contains(lines[1], "\"gs1\": \"(10)AB-123\""));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[2].rfind("{\"success\": false, \"error\": \"not an edge position", 0), 0u);
    // With verify, a wrong check value leaves the decoding successful but the text empty, and
    // there is no GS1 reading. A caller has to look at more than the success field.
    EXPECT_TRUE(contains(lines[3], "\"success\": true, \"text\": \"\""));
    EXPECT_TRUE(contains(lines[3], "\"gs1\": null"));
    // The output holds two backslashes before x00: the message shows the NUL as \x00, and JSON
    // then doubles the backslash.
    EXPECT_TRUE(contains(lines[4], "\\\\x00")) << lines[4]; // the NUL shown in the message
    EXPECT_TRUE(contains(lines[5], "\"success\": false"));
    // Control characters in the decoded text are data, so they are kept and written as JSON
    // escapes; a raw NUL or a raw 0x1f would not be valid JSON.
    EXPECT_TRUE(contains(lines[6], "\"text\": \"A\\u0000\\u001f")) << lines[6];
    // The C library's strtod would take 0x1p3 as 8. Only decimal notation counts as an edge
    // position here, and the message quotes the part that was refused.
    EXPECT_TRUE(contains(lines[7], "not an edge position: \\\"0x1p3\\\"")) << lines[7];
}

// A symbol followed by an element wider than 4 modules and further edges: the decoder reads
// it, and the check and the GS1 reading come from the symbol's own modules, either way round.
TEST_F(KwhostTest, DecodeEdgesJudgesTheSymbolByItsOwnModules) {
    gs1::encoding e = gs1::encode_code128("10AB-123", true);
    std::vector<double> edges = gs1::edge_positions(gs1::module_widths(e.values), 2.0, 30.0);
    const double last = edges.back();
    // The first added edge leaves a gap of 12 units, which is 6 modules of 2 units. Five elements
    // of one module each follow, so the line holds edges that do not belong to the symbol.
    for (int k = 0; k < 6; ++k) edges.push_back(last + 12.0 + 2.0 * k);
    std::string forward, backward;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        forward += std::to_string(edges[i]) + " ";
        // Mirrored about 1000 and taken from the back, so the foreign edges now come before the
        // symbol instead of after it.
        backward += std::to_string(1000.0 - edges[edges.size() - 1 - i]) + " ";
    }
    run_result r = kwhost({"decode-edges"}, forward + "\n" + backward + "\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream out(r.out);
    int lines = 0;
    for (std::string line; std::getline(out, line); ++lines) {
        EXPECT_TRUE(contains(line, "\"success\": true")) << line;
        EXPECT_TRUE(contains(line, "\"check_held\": true")) << line;
        EXPECT_TRUE(contains(line, "\"gs1\": \"(10)AB-123\"")) << line;
    }
    // The loop checks nothing when there is no output, so the number of lines has to be checked as
    // well.
    EXPECT_EQ(lines, 2) << r.out;
}

const std::string images = KW_SOURCE_DIR "/tests/reader/data/images"; // make_images.sh there

// The data of every sample picture as transmitted: byte for byte what zbarimg --raw printed for
// the same file (NAME.zbarimg-raw beside it), FNC1 between elements as GS.  A build without
// libpng or libjpeg says what to install instead and exits 3.
TEST_F(KwhostTest, DecodeRawPrintsWhatZbarimgRawPrints) {
    // Checks the reference first: a missing one would read as empty text. The separator follows
    // the variable-length batch but not the fixed-length number before it. The literal is split
    // after \x1d because the digits 17 would otherwise be taken into the escape.
    EXPECT_EQ(read_file(images + "/label.png.zbarimg-raw"), "0109501101530003"
                                                            "10AB-123\x1d"
                                                            "17261231\n");
    for (const char* name : {"label.pgm", "label_plain.pgm", "label.png", "label_grey.png",
                             "label_colour16.png", "label_alpha.png", "label_grey.jpg",
                             "label_colour.jpg", "label_progressive.jpg", "two_labels.png"}) {
        const std::string file = images + "/" + name;
        run_result r = kwhost({"decode", "--raw", file});
        const std::string type = file.substr(file.size() - 4);
        // Without the library for its type, a picture has to be refused with a hint on what to
        // install. That refusal is checked in place of the reading, so the test has a result in
        // every build.
        if ((type == ".png" && !KW_HAVE_PNG) || (type == ".jpg" && !KW_HAVE_JPEG)) {
            EXPECT_EQ(r.exit_code, 3) << name;
            EXPECT_TRUE(contains(r.err, type == ".png" ? "install libpng-dev"
                                                       : "install libjpeg62-turbo-dev"))
                << r.err;
            continue;
        }
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        // Compares all bytes, so the separators and the final line feed have to agree too, and
        // nothing else may go to standard output.
        EXPECT_EQ(r.out, read_file(file + ".zbarimg-raw")) << name;
    }
}

// Several images in one run, standard input among them: each result under its name, every
// image read even after one that could not be; the exit code is the worst of them.
TEST_F(KwhostTest, DecodeReadsSeveralImagesAndStandardInput) {
    const std::string label = images + "/label.pgm", blank = path("blank.pgm");
    // A valid picture of 50 x 50 = 2500 white pixels: it can be read as a file but holds no
    // symbol, which is a different result from a file that is missing.
    write_file(blank, "P5\n50 50\n255\n" + std::string(2500, '\xff'));
    const std::string input = read_file(label);

    // The missing file stands before the blank one, so the lines about the blank picture show that
    // the run went on. The single results are 0, 0, 3 and 1, and the highest becomes the exit
    // code.
    run_result r = kwhost({"decode", label, "-", path("none.pgm"), blank}, input);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_TRUE(contains(r.out, label + ": 1 symbol read")) << r.out;
    EXPECT_TRUE(contains(r.out, label + ": symbol 1: read on")) << r.out;
    EXPECT_TRUE(contains(r.out, "standard input: 1 symbol read")) << r.out;
    EXPECT_TRUE(contains(r.out, blank + ": 0 symbols read")) << r.out;
    EXPECT_TRUE(contains(r.err, "none.pgm: No such file or directory")) << r.err;
    EXPECT_TRUE(contains(r.err, "no GS1-128 symbol read in " + blank)) << r.err;

    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string out;
        // False demands at least one message, so the rows with a blank picture also test that its
        // failure is reported unless -q is given.
        bool quiet; // nothing on standard error
    } rows[] = {
        {{"decode", "--raw", "-"},
         0,
         "0109501101530003"
         "10AB-123\x1d"
         "17261231\n",
         true},
        {{"decode", "--raw", label, "-"},
         0,
         label +
             ": 0109501101530003"
             "10AB-123\x1d"
             "17261231\n" +
             "standard input: 0109501101530003"
             "10AB-123\x1d"
             "17261231\n",
         true},
        {{"decode", "--raw", label, blank},
         1,
         label + ": 0109501101530003"
                 "10AB-123\x1d"
                 "17261231\n",
         false},
        {{"decode", "--raw", "-q", label, blank},
         1,
         label + ": 0109501101530003"
                 "10AB-123\x1d"
                 "17261231\n",
         true},
        {{"-q", "decode", "--raw", blank}, 1, "", true},
    };
    // A single image prints its data bare, while several put the name before each result. The
    // quiet option works before the command as well as after it.
    for (const auto& row : rows) {
        // Every row gets the label on standard input, including those without "-"; those must
        // leave it unused.
        run_result raw = kwhost(row.args, input);
        EXPECT_EQ(raw.exit_code, row.exit_code) << raw.err;
        EXPECT_EQ(raw.out, row.out);
        EXPECT_EQ(raw.err.empty(), row.quiet) << raw.err;
    }

    // One JSON object a line, each naming its image.
    r = kwhost({"decode", "--json", label, "-"}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(line);
    ASSERT_EQ(objects.size(), 2u) << r.out;
    // The image name has to be the first field, so this looks for it at the very start of the line
    // and not anywhere in it.
    EXPECT_EQ(objects[0].rfind("{\"image\": \"" + label + "\"", 0), 0u) << objects[0];
    EXPECT_EQ(objects[1].rfind("{\"image\": \"standard input\"", 0), 0u) << objects[1];
    EXPECT_TRUE(contains(objects[1], "\"decode_time_us\": ")) << objects[1];
    EXPECT_TRUE(contains(objects[1], "\"angles_deg\": [0]")) << objects[1];

    // Standard input that is no image, or empty.
    for (const std::string& bad : {std::string("hello"), std::string()}) {
        // Both texts are no image. The empty one also covers input that ends before the first
        // byte; either way the message names standard input as the source.
        r = kwhost({"decode", "-"}, bad);
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_TRUE(contains(r.err, "standard input: ")) << r.err;
    }
}

// Labels that kwhost encode draws are the ones decode reads back: at the least module and
// quiet zone that encode takes, decode reads the label.
TEST_F(KwhostTest, EncodeDrawsOnlyWhatDecodeReads) {
    // Without a quiet zone the first bar touches the border of the picture, and a module of 1
    // gives the narrowest bars a single pixel.
    run_result r = kwhost({"encode", "(10)AB-123", "--out", path("least.pgm"), "--module", "1",
                           "--quiet", "0", "--height", "20"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = kwhost({"decode", path("least.pgm")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "(10)AB-123"));
}

// Values outside their range are moved to the nearest limit and accepted, whereas an unknown key
// stops the command.
TEST_F(KwhostTest, SettingsClampOutOfRangeValuesAndRefuseUnknownKeys) {
    const std::string file = path("cam.ddc");
    // Covers values above and below the range, a fraction key given a whole number, a hexadecimal
    // value and one value within its range, which must stay as it is.
    run_result set = kwhost({"settings", file, "EXPOSE=5000000", "OFFSET=-999", "LTRIGDIVIDER=0",
                             "RED_GAIN=300", "LEDS=0x1F", "GAIN=7"});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    EXPECT_TRUE(contains(set.out, "EXPOSE=1000000"));
    EXPECT_TRUE(contains(set.out, "asked 5000000"));
    EXPECT_TRUE(contains(set.out, "OFFSET=-256"));
    EXPECT_TRUE(contains(set.out, "LTRIGDIVIDER=1"));
    EXPECT_TRUE(contains(set.out, "RED_GAIN=255.000"));
    const std::string written = read_file(file);
    // The file has to hold the limited values, not those asked for. The hexadecimal notation is
    // kept, written in lower case, and the gain with three decimals.
    for (const char* line : {"\nEXPOSE=1000000\n", "\nOFFSET=-256\n", "\nLEDS=0x1f\n",
                             "\nRED_GAIN=255.000\n", "\nGAIN=7\n"})
        EXPECT_TRUE(contains(written, line)) << line;

    run_result show = kwhost({"settings", file, "GAIN"});
    EXPECT_EQ(show.exit_code, 0);
    EXPECT_TRUE(contains(show.out, "GAIN=7"));

    // The key is everything before the equals sign, so the blank belongs to it and "EXPOSE "
    // matches no setting.
    write_file(file, written + "EXPOSE = 100\n");
    const std::string damaged = read_file(file);
    run_result refused = kwhost({"settings", file, "GAIN=9"});
    EXPECT_EQ(refused.exit_code, 3);
    EXPECT_TRUE(contains(refused.err, "unknown key \"EXPOSE \""));
    // The file is compared byte for byte: writing it anew would silently drop the line that was
    // not understood.
    EXPECT_EQ(read_file(file), damaged);

    // The unknown key is refused for a new file too. The name below fails for another reason, its
    // ending is not .ddc, and the device's code -603 appears in the message.
    EXPECT_EQ(kwhost({"settings", path("fresh.ddc"), "NO_SUCH=1"}).exit_code, 3);
    run_result name = kwhost({"settings", path("cam.txt")});
    EXPECT_EQ(name.exit_code, 3);
    EXPECT_TRUE(contains(name.err, "(-603)"));
}

// Every file kwhost saves is read back: a save that could not happen exits 1 with the
// reason, and a settings name that is no regular file is neither read nor replaced.
TEST_F(KwhostTest, SavesThatCannotHappenFailAndOddFilesAreLeftAlone) {
    // On Linux each write to /dev/full fails as if the disk were full, whatever the rights of the
    // user, so this forces a failed save without filling anything.
    ASSERT_EQ(symlink("/dev/full", path("full.ddc").c_str()), 0);
    // Three commands that save settings go through the same failing file. Each has to exit with 3
    // and name the file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"caps", "--settings", path("full.ddc"), "--set", "144=6"},
          std::vector<std::string>{"grab", "--settings", path("full.ddc"), "--out", path("f")},
          std::vector<std::string>{"settings", path("full.ddc"), "GAIN=3"}}) {
        run_result r = kwhost(args);
        EXPECT_EQ(r.exit_code, 3) << args[0] << ": " << r.out << r.err;
        EXPECT_TRUE(contains(r.err, "full.ddc")) << r.err;
    }
    struct stat st;
    // lstat describes the link and not what it points to. Still being a link shows that no save
    // replaced it with a new file.
    ASSERT_EQ(lstat(path("full.ddc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A FIFO as the demo's settings file: not waited on, not replaced, the save reported failed.
    ASSERT_EQ(mkdir(path("fifo").c_str(), 0755), 0);
    // Opening a FIFO normally blocks until the other end is opened too, and nothing opens it here.
    // That the run below ends at all shows that it was not waited on.
    ASSERT_EQ(mkfifo(path("fifo/demo.ddc").c_str(), 0666), 0);
    const run_result demo = kwhost({"demo", "--dir", path("fifo")});
    EXPECT_EQ(demo.exit_code, 3) << demo.out << demo.err;
    EXPECT_TRUE(contains(demo.err, "demo.ddc")) << demo.err;
    ASSERT_EQ(lstat(path("fifo/demo.ddc").c_str(), &st), 0);
    // The name must still belong to the FIFO; a save by renaming a new file over it would have
    // turned it into a regular one.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A FIFO or a device as an image is refused at once, before anything is read from it.
TEST_F(KwhostTest, ImagesThatAreNoRegularFilesAreRefused) {
    ASSERT_EQ(mkfifo(path("fifo.pgm").c_str(), 0666), 0);
    // The FIFO has no writer and would block a reader, while /dev/zero never ends. Only a check of
    // the file type before reading can refuse both at once.
    for (const std::string& image : {path("fifo.pgm"), std::string("/dev/zero")}) {
        run_result r = kwhost({"decode", image});
        EXPECT_EQ(r.exit_code, 3) << image;
        EXPECT_TRUE(contains(r.err, "not a regular file")) << r.err;
        // grab takes its scene from an image as well, so it has to refuse the same two names.
        r = kwhost({"grab", "--scene", image, "--settings", path("g.ddc"), "--out", path("g")});
        EXPECT_EQ(r.exit_code, 3) << image;
    }
}

// The device cuts a settings name after its first ".ddc": kwhost refuses such a name rather
// than work on another file than the one named.
TEST_F(KwhostTest, SettingsNameWithDdcBeforeItsEndIsRefused) {
    // Here the first ".ddc" stands in the name of the folder, so a name cut after it would mean
    // the file a.ddc beside that folder.
    const std::string inner = path("a.ddc.d/cam.ddc");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"caps", "--settings", inner},
          std::vector<std::string>{"grab", "--settings", path("b.DDC.old"), "--out", path("f")},
          std::vector<std::string>{"settings", inner, "GAIN=1"},
          std::vector<std::string>{"demo", "--dir", path("x.ddc.d")}}) {
        // The rows also cover capital letters and a folder given to demo, which puts its own file
        // name behind it. Exit code 2 marks each of them as a bad argument, found before the
        // device is used.
        run_result r = kwhost(args);
        EXPECT_EQ(r.exit_code, 2) << args[0] << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "must end the name")) << r.err;
    }
    // These are the names that a cut would have left. Neither may exist, so no command worked on
    // the shortened name.
    EXPECT_EQ(access(path("a.ddc").c_str(), F_OK), -1);
    EXPECT_EQ(access(path("b.DDC").c_str(), F_OK), -1);
}

// A text that the settings file cannot carry is refused with the reason, and nothing is
// written; every earlier setting is still there.
TEST_F(KwhostTest, SettingsTextThatTheFileCannotCarryIsRefused) {
    const std::string file = path("cam.ddc");
    // Sets a whole number, a fraction and a switch first, so that the comparison at the end covers
    // values of different kinds.
    ASSERT_EQ(kwhost({"settings", file, "IWIDTH=320", "RED_GAIN=2.5", "TO_SNAP=1"}).exit_code, 0);
    const std::string before = read_file(file);
    // Settings are stored one to a line, so this text would come back as a shortened name followed
    // by a second setting X=1.
    run_result line_feed = kwhost({"settings", file, "SC_BIMG=b.pgm\nX=1"});
    EXPECT_EQ(line_feed.exit_code, 3);
    EXPECT_TRUE(contains(line_feed.err, "line feed")) << line_feed.err;
    // With 300 characters the text is over the limit of 247 that the message names. It must be
    // refused and not cut, since a shortened file name would mean another file.
    run_result too_long = kwhost({"settings", file, "SC_BIMG=" + std::string(300, 'b')});
    EXPECT_EQ(too_long.exit_code, 3);
    EXPECT_TRUE(contains(too_long.err, "at most 247 characters")) << too_long.err;
    EXPECT_EQ(read_file(file), before);
    run_result shown = kwhost({"settings", file, "IWIDTH", "RED_GAIN", "TO_SNAP", "SC_BIMG"});
    EXPECT_EQ(shown.exit_code, 0);
    // SC_BIMG shows sc_bimg.pgm, which is neither of the refused texts, and the other three keep
    // the values set at the start.
    for (const char* value : {"IWIDTH=320", "RED_GAIN=2.500", "TO_SNAP=1", "SC_BIMG=sc_bimg.pgm"})
        EXPECT_TRUE(contains(shown.out, value)) << shown.out;
}

TEST_F(KwhostTest, CapsShowClampedValuesAndDeviceCodes) {
    const std::string file = path("caps.ddc");
    // The value is above the range and written straight into the file, so it is the reading that
    // has to limit it and not the setting of a value.
    write_file(file, "## settings\nEXPOSE=5000000\n");
    run_result table = kwhost({"caps", "--settings", file});
    ASSERT_EQ(table.exit_code, 0) << table.err;
    EXPECT_TRUE(contains(table.out, "Samples per pixel"));
    EXPECT_TRUE(contains(table.out, "2147483647"));
    // The row of capability 144: its announced range and default, then the value in use,
    // which the device clamped when it read the file.
    std::istringstream listing(table.out);
    std::vector<std::string> expose;
    for (std::string line; std::getline(listing, line);)
        if (contains(line, "Expose time")) {
            // Splitting at blanks makes the comparison independent of the column widths. A second
            // row with the same name would add its words to the list and fail the comparison.
            std::istringstream words(line);
            for (std::string word; words >> word;) expose.push_back(word);
        }
    // The last two numbers differ: 20000 is the default, and 1000000 is the value in use, limited
    // from the 5000000 in the file.
    EXPECT_EQ(expose, (std::vector<std::string>{"144", "Expose", "time", "(usec)", "0", "1000000",
                                                "1", "20000", "1000000"}));

    run_result set = kwhost(
        {"caps", "--settings", file, "--set", "144=20", "--set", "100=10", "--set", "145=1e18"});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    // 10 lies below the range and is raised to 64. The 1e18 of the next line is far beyond a
    // 32-bit integer, so it has to be limited before it is narrowed, or it could wrap to some
    // other value.
    EXPECT_TRUE(contains(set.out, "capability 100: asked 10, stored 64"));
    EXPECT_TRUE(contains(set.out, "capability 145: asked 1e+18, stored 255")) << set.out;
    // Capability 100 is kept in the file under IWIDTH, and the stored value is written there, not
    // the one asked for.
    EXPECT_TRUE(contains(read_file(file), "\nIWIDTH=64\n"));

    struct row {
        const char* set;
        const char* error;
    };
    // Not every value out of range is moved to a limit: capability 147 refuses 5 with its own
    // code. An unknown number gives a different one, so the two cases can be told apart.
    const row rows[] = {{"147=5", "Capability value out of range (-607)"},
                        {"999=1", "Capability not supported (-602)"}};
    for (const row& r : rows) {
        run_result failed = kwhost({"caps", "--settings", file, "--set", r.set});
        EXPECT_EQ(failed.exit_code, 3) << r.set;
        EXPECT_TRUE(contains(failed.err, r.error)) << failed.err;
    }
}

TEST_F(KwhostTest, GrabAScene) {
    gs1::encoding e = gs1::encode_code128("0109501101530003", true);
    gs1::label_options options;
    options.height = 60;
    std::string error;
    ASSERT_TRUE(kw_reader::write_pgm(
        path("scene.pgm"), gs1::render_label(gs1::module_widths(e.values), options), error));
    // Two pictures are grabbed and numbered from 001. The checks use the second, so they also show
    // that the run continued after the first.
    run_result grab = kwhost({"grab", "--settings", path("g.ddc"), "--scene", path("scene.pgm"),
                              "--mode", "double", "--count", "2", "--out", path("f")});
    ASSERT_EQ(grab.exit_code, 0) << grab.err;
    EXPECT_TRUE(contains(grab.out, "f_002.pgm: 640 x 480"));
    // The scene is smaller than the 640 x 480 frame, and its label must still be readable in the
    // grabbed picture, not only in the original.
    run_result decoded = kwhost({"decode", path("f_002.pgm")});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
    EXPECT_TRUE(contains(decoded.out, "(01)09501101530003"));
}

// Follows the image window through the settings file: made from the sensor in the first run, taken
// from the file in the next, and refused when it does not fit.
TEST_F(KwhostTest, GrabFitsANewSettingsFileToTheSensorAndTheFileCarriesTheWindow) {
    // A new file gets the window of the whole sensor, smaller or larger than the default.
    for (const char* size : {"320x240", "1024x768"}) {
        // A name of its own for each size, so that neither run finds settings left by the other.
        const std::string file = path(std::string(size) + ".ddc");
        run_result grab =
            kwhost({"grab", "--settings", file, "--sensor", size, "--out", path("f")});
        ASSERT_EQ(grab.exit_code, 0) << size << ": " << grab.err;
        std::string shown = size;
        // Turns "320x240" into "320 x 240", the form in which grab prints the size.
        shown.replace(shown.find('x'), 1, " x ");
        EXPECT_TRUE(contains(grab.out, "f_001.pgm: " + shown)) << grab.out;
    }
    const std::string small = path("320x240.ddc");
    EXPECT_TRUE(contains(read_file(small), "\nIWIDTH=320\nIHEIGHT=240\n"));
    // What the run left in the file is what the next run with it grabs, on any sensor.
    run_result next = kwhost({"grab", "--settings", small, "--out", path("g")});
    ASSERT_EQ(next.exit_code, 0) << next.err;
    EXPECT_TRUE(contains(next.out, "g_001.pgm: 320 x 240")) << next.out;
    // The line break and the two blanks are part of the text searched for, so changing the line
    // breaks of the help text changes the result here.
    EXPECT_TRUE(contains(kwhost({"help", "grab"}).out, "writes every value in\n  force back"));

    // A window that leaves the sensor: the open fails late, the device is closed again
    // (nothing is left behind for the leak check), and the message says what to do.
    const std::string off = path("off.ddc");
    // The window would run from column 300 to 620, but the sensor has only 320. The width alone
    // would fit; only the sum with the left edge is too large.
    write_file(off, "## settings\nILEFT=300\nIWIDTH=320\n");
    run_result refused = kwhost({"grab", "--settings", off, "--sensor", "320x240"});
    EXPECT_EQ(refused.exit_code, 3);
    EXPECT_TRUE(contains(refused.err, "Image window refused (-609)")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "does not fit the 320 x 240 sensor")) << refused.err;
}

// A warning leaves the command successful and the value saved. The test therefore checks exit
// code, file and message in every row.
TEST_F(KwhostTest, SettingsWarnAboutATimeOutThatDoesNotApply) {
    struct row {
        const char* file; // the settings file before the change
        std::vector<std::string> change;
        const char* warning; // part of the warning, or null for none
    };
    // In the first row only TO_SNAP is given; the 3 and 0 in the warning are the defaults of a new
    // file. The last row holds the same switch but changes the gain, and must stay silent.
    const row rows[] = {
        {"", {"TO_SNAP=1"}, "TO_SNAP=1 with TOV_SEC=3 and TOV_USEC=0 sets no time-out"},
        {"", {"TO_SNAP=1", "TOV_SEC=2", "TOV_USEC=1000000"}, nullptr},
        {"## s\nTO_SNAP=1\nTOV_SEC=1\nTOV_USEC=5\n",
         {"TOV_SEC=0"},
         "TO_SNAP=1 with TOV_SEC=0 and TOV_USEC=5"},
        {"## s\nTO_SNAP=0\n",
         {"TOV_SEC=4"},
         "TOV_SEC and TOV_USEC have no effect unless TO_SNAP=1"},
        {"## s\nTO_SNAP=1\n", {"GAIN=10"}, nullptr}, // no time-out setting changed
    };
    int n = 0;
    for (const row& r : rows) {
        const std::string file = path("t" + std::to_string(++n) + ".ddc");
        // An empty text means that no file is made, so kwhost starts from the defaults.
        if (*r.file != '\0') write_file(file, r.file);
        std::vector<std::string> args = {"settings", file};
        args.insert(args.end(), r.change.begin(), r.change.end());
        run_result changed = kwhost(args);
        EXPECT_EQ(changed.exit_code, 0) << n << ": " << changed.err;
        // The last change of the row has to be in the file as a line of its own, whether or not
        // there was a warning.
        EXPECT_TRUE(contains(read_file(file), "\n" + r.change.back() + "\n")) << n;
        if (r.warning)
            EXPECT_TRUE(contains(changed.err, std::string("warning: ") + r.warning))
                << n << ": " << changed.err;
        else
            EXPECT_EQ(changed.err, "") << n;
    }
}

// The type of the capability decides what text is taken: 2.5 is refused for 145 and accepted for
// 200. Text of the wrong type exits with 2, a value that the device refuses with 3.
TEST_F(KwhostTest, CapsValuesAreReadAsTheCapabilitysType) {
    struct row {
        const char* set;
        const char* error;
    };
    const row rows[] = {{"145=abc", "capability 145 takes a whole number, not \"abc\""},
                        {"145=2.5", "capability 145 takes a whole number, not \"2.5\""},
                        {"200=x", "capability 200 takes a number, not \"x\""}};
    for (const row& r : rows) {
        run_result refused = kwhost({"caps", "--settings", path("c.ddc"), "--set", r.set});
        EXPECT_EQ(refused.exit_code, 2) << r.set;
        EXPECT_TRUE(contains(refused.err, r.error)) << refused.err;
        // The message must quote the argument as typed. Printing the parsed number with six
        // decimals would show 2.500000 and be caught here.
        EXPECT_FALSE(contains(refused.err, "000000")) << refused.err;
    }
    run_result set = kwhost({"caps", "--settings", path("c.ddc"), "--set", "200=2.5"});
    EXPECT_EQ(set.exit_code, 0) << set.err;
    EXPECT_TRUE(contains(set.out, "capability 200: asked 2.5, stored 2.5")) << set.out;
}

TEST_F(KwhostTest, HelpVersionAndBadArguments) {
    run_result version = kwhost({"version"});
    ASSERT_EQ(version.exit_code, 0) << version.err;
    // The three versions and nothing else: the sample plug-in's trace lines stay off the
    // terminal.  The framework's version text is written out once here: project(VERSION)
    // feeds every plug-in, and the other tests compare with KW_VERSION.
    EXPECT_EQ(version.out, "libkw_device     6.6.0.5300\n"
                           "libbk1d_ean128   6.6.0.5300\n"
                           "libkw_dummy      6.6.0.5300\n");
    EXPECT_EQ(version.err, "");
    // The folder does not exist, so no plug-in can be loaded. That counts as a failure of the
    // surroundings and not as a bad argument, hence 3 and not 2.
    EXPECT_EQ(kwhost({"--plugin-dir", path("none"), "version"}).exit_code, 3);

    run_result help = kwhost({"help", "encode"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(contains(help.out, "usage: kwhost encode DATA"));
    EXPECT_TRUE(contains(kwhost({"decode", "--help"}).out, "--min-rows"));
    // The help option wins even behind an image name. The picture x.png does not exist, and
    // without that rule the run would end with an error about it.
    EXPECT_TRUE(contains(kwhost({"decode", "x.png", "-h"}).out, "--min-rows"));
    // The overview lists the exit codes and the image formats.
    for (const char* word : {"help", "-h"}) {
        // The overview is reached in two ways, and each has to list the exit codes that the tests
        // here rely on.
        run_result overview = kwhost({word});
        EXPECT_EQ(overview.exit_code, 0);
        for (const char* part : {"0  read, or done", "1  nothing read", "2  bad arguments",
                                 "3  an input, a file or the device", "Images this kwhost reads:"})
            EXPECT_TRUE(contains(overview.out, part)) << word << ": " << overview.out;
    }
    run_result kwhost_version = kwhost({"--version"});
    EXPECT_EQ(kwhost_version.exit_code, 0);
    EXPECT_EQ(kwhost_version.out, "kwhost 6.6.0.5300\n");

    // A usage error is one line: what is wrong, and where the usage is.
    const struct {
        std::vector<std::string> args;
        const char* problem;
        const char* see;
    } bad[] = {
        {{}, "kwhost: no command given", "(see kwhost help)"},
        {{"frobnicate"}, "kwhost: no command \"frobnicate\"", "(see kwhost help)"},
        {{"help", "frobnicate"}, "no command \"frobnicate\"", "(see kwhost help)"},
        {{"--version", "x"}, "--version takes no arguments", "(see kwhost help)"},
        {{"encode"}, "kwhost encode: encode takes one DATA", "(see kwhost help encode)"},
        {{"encode", "(10)A", "--module", "0"},
         "--module must be a number from 1 to 100",
         "(see kwhost help encode)"},
        {{"encode", "(10)A", "--module", "0.5"}, "not \"0.5\"", "(see kwhost help encode)"},
        {{"encode", "(10)A", "--height", "1"}, "--height must be", "(see kwhost help encode)"},
        {{"encode", "(10)A", "--quiet", "-1"},
         "--quiet must be a number from 0 to 100",
         "(see kwhost help encode)"},
        {{"decode"}, "decode needs an IMAGE", "(see kwhost help decode)"},
        {{"decode", "-", "-"}, "can be read once only", "(see kwhost help decode)"},
        {{"decode", "a.pgm", "b.pgm", "--annotate", "x.ppm"},
         "--annotate takes one IMAGE",
         "(see kwhost help decode)"},
        {{"decode", "a.pgm", "--json", "--raw"}, "exclude each other", "(see kwhost help decode)"},
        {{"decode", "x.pgm", "-x"}, "unknown option -x", "(see kwhost help decode)"},
        {{"decode", "x.pgm", "--rows", "3,x"}, "--rows must be", "(see kwhost help decode)"},
        {{"decode", "x.pgm", "--check", "maybe"}, "--check takes", "(see kwhost help decode)"},
        {{"decode", "x.pgm", "--max-pixels", "0"},
         "--max-pixels must be",
         "(see kwhost help decode)"},
        {{"decode-edges", "extra"}, "standard input only", "(see kwhost help decode-edges)"},
        {{"grab", "--mode", "fast"}, "kwhost grab: ", "(see kwhost help grab)"},
        {{"caps", "--set", "144"}, "kwhost caps: ", "(see kwhost help caps)"},
        {{"settings"}, "kwhost settings: ", "(see kwhost help settings)"},
        {{"version", "--verbose"}, "unknown option --verbose", "(see kwhost help version)"},
    };
    for (const auto& b : bad) {
        run_result r = kwhost(b.args);
        // The first row has no arguments, so its first element must not be touched.
        const std::string name = b.args.empty() ? "" : b.args[0];
        EXPECT_EQ(r.exit_code, 2) << name << ": " << r.err;
        EXPECT_TRUE(contains(r.err, b.problem)) << r.err;
        // The line feed behind the hint makes it the end of the line, so nothing may follow the
        // reference to the help.
        EXPECT_TRUE(contains(r.err, std::string(b.see) + "\n")) << r.err;
        // Exactly one line feed means exactly one line: the full usage text must not be printed on
        // top of the error.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Errors go to standard error only, so a script that collects standard output gets nothing
        // it could take for a result.
        EXPECT_TRUE(r.out.empty()) << name;
    }
}

} // namespace
