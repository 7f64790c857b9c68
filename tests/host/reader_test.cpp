// Row scanning and reading labels with the decoder plug-in, loaded as kwhost loads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code128_symbol.h"
#include "gs1_element.h"
#include "label.h"
#include "plugins.h"
#include "reader.h"
#include "scan.h"

namespace {

// Renders GS1 labels in memory and checks that the host reads the same data back. An element
// string is parsed, encoded and turned into bar widths, then drawn as an image or laid out as edge
// positions, and finally passed to the row scanner or to the reader. The decoder plug-in is loaded
// once for the whole suite and shared by its tests through a static pointer. The row scanning
// tests stop at edges and symbols, so they need no plug-in.
class ReaderTest : public ::testing::Test {
protected:
    // `release` hands ownership to the raw static pointer, so `TearDownTestSuite` has to delete
    // it.
    static void SetUpTestSuite() { plugin = kwhost::load_decoder(KW_PLUGIN_DIR).release(); }
    static void TearDownTestSuite() {
        delete plugin;
        plugin = nullptr;
    }
    // Valid only between suite set-up and tear-down, because the pointer is dereferenced without a
    // test.
    const decoder_1d_interface& decoder() const { return *plugin->decoder; }

    static kwhost::decoder_plugin* plugin;
};
kwhost::decoder_plugin* ReaderTest::plugin = nullptr;

// Turns an element string into bar and space widths in modules. The checks are EXPECT and not
// ASSERT because a fatal assertion cannot return from a function that yields a value.
std::vector<int> label_widths(const std::string& element_string, bool gs1_symbol = true) {
    gs1::parse_result parsed = gs1::parse_element_string(element_string);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    gs1::encoding e = gs1::encode_code128(gs1::to_carried(parsed.elements), gs1_symbol);
    EXPECT_TRUE(e.ok()) << e.error;
    return gs1::module_widths(e.values);
}

TEST(RowScan, EdgesAtSubPixelPositionsAndSymbolBetweenQuietZones) {
    std::vector<int> widths = label_widths("(01)09501101530003(10)AB1");
    gs1::label_options options;
    // A module of 2.5 pixels makes edges fall halfway between pixels, which whole-pixel edge
    // finding would miss. The expected positions start at 25.0, which is ten modules in.
    options.module = 2.5;
    options.height = 1;
    grey_image label = gs1::render_label(widths, options);
    kwhost::row_edges row = kwhost::find_row_edges(label.row(0), label.width);
    std::vector<double> expected = gs1::edge_positions(widths, 2.5, 25.0);
    ASSERT_EQ(row.edges.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(row.edges[i], expected[i], 0.26) << "edge " << i;
    std::vector<std::vector<double>> symbols = kwhost::find_symbols(row, label.width);
    ASSERT_EQ(symbols.size(), 1u);
    // The symbol must take in all edges of the row, so the margins on either side may not add or
    // swallow one.
    EXPECT_EQ(symbols[0], row.edges);
}

TEST(RowScan, NoContrastNoEdgesAndTwoSymbolsOnARow) {
    grey_image flat(300, 1, 128);
    flat.at(150, 0) = 140; // less than the contrast a bar needs
    EXPECT_TRUE(kwhost::find_row_edges(flat.row(0), flat.width).edges.empty());

    gs1::label_options options;
    options.height = 1;
    grey_image a = gs1::render_label(label_widths("(01)09501101530003"), options);
    grey_image b = gs1::render_label(label_widths("(10)XYZ"), options);
    // The second label starts where the first one ends, so the blank margins of the two labels are
    // what keeps the symbols apart.
    grey_image row(a.width + b.width, 1, 255);
    gs1::paste(row, a, 0, 0);
    gs1::paste(row, b, a.width, 0);
    kwhost::row_edges edges = kwhost::find_row_edges(row.row(0), row.width);
    EXPECT_EQ(kwhost::find_symbols(edges, row.width).size(), 2u);
}

TEST_F(ReaderTest, RoundTripsAtModuleSizesWithBlurNoiseAndTurn) {
    const unsigned seed = 7;
    const double modules[] = {1.5, 2.0, 3.0, 4.5, 8.0};
    const char* const data[] = {"(01)09501101530003(17)140704(10)AB-123", "(00)106141411234567897",
                                "(10)lot-7/a(21)SN0042(30)12", "(3103)000250(400)PO-9",
                                "(8200)example.com/p?id=42"};
    // Picks the text for each image. Ten images over five texts use every text once in each
    // direction: the first is drawn upright at 1.5 pixels and turned at 3.0.
    int tried = 0;
    for (double module : modules)
        for (bool reverse : {false, true}) {
            const char* text = data[tried++ % (sizeof data / sizeof data[0])];
            gs1::parse_result parsed = gs1::parse_element_string(text);
            ASSERT_TRUE(parsed.ok()) << parsed.error;
            gs1::label_options options;
            options.module = module;
            options.height = 12;
            options.reverse = reverse;
            options.dark = 40;
            options.light = 215;
            grey_image image = gs1::render_label(label_widths(text), options);
            // The blur grows with the module, from about 0.5 pixels at 1.5 to 2.8 at 8.0, so all
            // sizes are smeared in the same proportion.
            image = gs1::blurred(image, 0.35 * module);
            // `tried` has already been advanced, so the noise seeds run from 8 to 17 and every
            // image gets its own repeatable noise.
            gs1::add_noise(image, 5.0, seed + static_cast<unsigned>(tried));
            kwhost::image_reading reading =
                kwhost::read_image(decoder(), image, {}, BK1D_CHECKSUM_VERIFY_STRIP, 2);
            ASSERT_EQ(reading.symbols.size(), 1u)
                << text << " at " << module << " px, turned " << reverse << ", seed " << seed;
            const kwhost::line_read& read = reading.symbols[0].read;
            EXPECT_EQ(read.gs1, gs1::format_parenthesised(parsed.elements));
            EXPECT_TRUE(read.check_held);
            EXPECT_EQ(read.reversed, reverse);
            // The label is 12 rows high, so noise may cost no more than two of them.
            EXPECT_GE(reading.symbols[0].rows.size(), 10u);
        }
}

TEST_F(ReaderTest, PlainCode128IsRefusedAndRowsMustAgree) {
    gs1::label_options options;
    options.height = 4;
    grey_image plain = gs1::render_label(label_widths("(10)AB-123", false), options);
    kwhost::image_reading refused =
        kwhost::read_image(decoder(), plain, {}, BK1D_CHECKSUM_VERIFY_STRIP, 1);
    EXPECT_TRUE(refused.symbols.empty());
    // Lines were decoded, so the empty result comes from refusing a symbol that is not GS1 and not
    // from unreadable bars.
    EXPECT_GT(refused.lines_decoded, 0);

    grey_image label = gs1::render_label(label_widths("(10)AB-123"), options);
    // One row is offered but two must agree, so even a perfect reading yields no symbol.
    EXPECT_TRUE(
        kwhost::read_image(decoder(), label, {2}, BK1D_CHECKSUM_VERIFY_STRIP, 2).symbols.empty());
    kwhost::image_reading one =
        kwhost::read_image(decoder(), label, {2, 99}, BK1D_CHECKSUM_VERIFY, 1);
    ASSERT_EQ(one.symbols.size(), 1u);
    EXPECT_EQ(one.rows_scanned, 1); // row 99 lies outside the image
    EXPECT_EQ(one.symbols[0].rows, std::vector<int>{2});
    EXPECT_EQ(one.symbols[0].read.gs1, "(10)AB-123");
}

TEST_F(ReaderTest, OneScanLineWithEachCheckFlag) {
    gs1::encoding e = gs1::encode_code128("10AB", true);
    std::vector<double> edges = gs1::edge_positions(gs1::module_widths(e.values), 3.0, 17.0);
    kwhost::line_read strip = kwhost::read_line(decoder(), edges, BK1D_CHECKSUM_VERIFY_STRIP);
    ASSERT_TRUE(strip.success);
    EXPECT_EQ(strip.text, "10AB");
    EXPECT_TRUE(strip.check_held);
    EXPECT_EQ(strip.gs1, "(10)AB");
    // With this flag the check character stays at the end of the text, where the stripping flag
    // gave just "10AB".
    kwhost::line_read ignore = kwhost::read_line(decoder(), edges, BK1D_CHECKSUM_IGNORE);
    EXPECT_EQ(ignore.text, "10AB" + ignore.check_text);
    EXPECT_TRUE(ignore.check_held);

    // The remainder keeps the new value within 0 to 102, so it still has a valid bar pattern and
    // differs from the right one. The line therefore decodes and fails on the check alone.
    e.values.back() = (e.values.back() + 1) % 103; // a wrong check character
    edges = gs1::edge_positions(gs1::module_widths(e.values), 3.0);
    kwhost::line_read wrong = kwhost::read_line(decoder(), edges, BK1D_CHECKSUM_VERIFY);
    // Success means that the bars were decoded. Callers must look at `check_held` as well, and no
    // GS1 text is given when it is false.
    EXPECT_TRUE(wrong.success);
    EXPECT_FALSE(wrong.check_held);
    EXPECT_TRUE(wrong.gs1.empty());
    // Three edges bound two elements, fewer than the six that make up a Code 128 character.
    EXPECT_FALSE(kwhost::read_line(decoder(), {1, 2, 3}, BK1D_CHECKSUM_VERIFY).success);
}

} // namespace
