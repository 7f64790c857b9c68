// Edges, scan lines in every direction, reading labels with the decoder plug-in (loaded as
// kwhost loads it) and the annotated picture of a reading.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "code128_symbol.h"
#include "gs1_element.h"
#include "kw_reader.h"
#include "label.h"
#include "plugins.h"
#include "scan.h"

namespace {

class ReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plugin = kwhost::load_decoder(KW_PLUGIN_DIR).release(); }
    static void TearDownTestSuite() {
        delete plugin;
        plugin = nullptr;
    }
    const decoder_1d_interface& decoder() const { return *plugin->decoder; }

    static kwhost::decoder_plugin* plugin;
};
kwhost::decoder_plugin* ReaderTest::plugin = nullptr;

kw_reader::read_options rows_only() {
    kw_reader::read_options options;
    options.angles = {0};
    options.spacing = 1.0;
    return options;
}

std::vector<int> label_widths(const std::string& element_string, bool gs1_symbol = true) {
    gs1::parse_result parsed = gs1::parse_element_string(element_string);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    gs1::encoding e = gs1::encode_code128(gs1::to_carried(parsed.elements), gs1_symbol);
    EXPECT_TRUE(e.ok()) << e.error;
    return gs1::module_widths(e.values);
}

grey_image label_image(const std::string& element_string, double module, int height,
                       double quiet = 10.0) {
    gs1::label_options options;
    options.module = module;
    options.height = height;
    options.quiet = quiet;
    options.dark = 30;
    options.light = 220;
    return gs1::render_label(label_widths(element_string), options);
}

// Light falling over a row: each pixel times the lighting at its column.
void light(grey_image& image, double (*lighting)(double share)) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.at(x, y) = static_cast<unsigned char>(
                std::lround(image.at(x, y) * lighting((x + 0.5) / image.width)));
}

TEST(EdgeFinder, EdgesAtSubPixelPositionsUnderUnevenLight) {
    struct row {
        const char* what;
        double module;
        double (*lighting)(double share);
        double blur;
        double noise;
        double tolerance; // modules
    };
    const row rows[] = {
        {"even light", 2.5, [](double) { return 1.0; }, 0.0, 0.0, 0.1},
        {"light falling to 30 %", 2.0, [](double s) { return 1.0 - 0.7 * s; }, 0.6, 2.0, 0.2},
        {"light rising from 30 %", 2.0, [](double s) { return 0.3 + 0.7 * s; }, 0.6, 2.0, 0.2},
        // The paper in the shadow (40 % light) is darker than the bars' threshold in full
        // light; near the shadow's border (5 modules wide) the threshold is the shadow's.
        {"shadow over the right half", 2.0,
         [](double s) { return std::min(1.0, std::max(0.4, 1.0 - 0.6 * (s - 0.48) / 0.04)); }, 0.6,
         2.0, 0.35},
        {"soft shadow over the middle", 2.0,
         [](double s) { return 1.0 - 0.6 * std::exp(-40.0 * (s - 0.5) * (s - 0.5)); }, 0.6, 2.0,
         0.25},
        {"8 px modules", 8.0, [](double) { return 1.0; }, 1.0, 2.0, 0.1},
        {"20 % contrast, noise", 2.0, [](double) { return 1.0; }, 0.6, 4.0, 0.35},
    };
    const std::string data = "(01)09501101530003(10)AB1";
    for (const row& r : rows) {
        grey_image image = label_image(data, r.module, 8);
        if (std::string(r.what).find("contrast") != std::string::npos)
            for (unsigned char& p : image.pixels) p = static_cast<unsigned char>(170 + p / 5);
        light(image, r.lighting);
        image = gs1::blurred(image, r.blur);
        gs1::add_noise(image, r.noise, 11);
        kw_reader::line_edges line =
            kw_reader::find_edges(image.row(4), image.width, kw_reader::noise_level(image));
        std::vector<double> expected =
            gs1::edge_positions(label_widths(data), r.module, 10.0 * r.module);
        ASSERT_EQ(line.edges.size(), expected.size()) << r.what;
        EXPECT_FALSE(line.first_dark) << r.what;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(line.edges[i], expected[i], r.tolerance * r.module)
                << r.what << ", edge " << i;
        EXPECT_EQ(kw_reader::find_symbols(line, image.width).size(), 1u) << r.what;
    }
}

TEST(EdgeFinder, FlatOrNoisyStretchesMakeNoEdges) {
    grey_image flat(300, 1, 128);
    flat.at(150, 0) = 150; // less than the contrast a bar needs
    EXPECT_TRUE(kw_reader::find_edges(flat.row(0), flat.width).edges.empty());
    // Noise of deviation 12 on paper beside a label: the label's edges only.
    grey_image label = label_image("(10)XYZ", 2.0, 1);
    grey_image row(label.width + 400, 1, 220);
    gs1::paste(row, label, 0, 0);
    gs1::add_noise(row, 12.0, 5);
    kw_reader::line_edges line = kw_reader::find_edges(row.row(0), row.width, 12.0);
    EXPECT_EQ(line.edges.size(), gs1::edge_positions(label_widths("(10)XYZ"), 2.0).size());
}

TEST(EdgeFinder, TwoSymbolsOnALine) {
    grey_image a = label_image("(01)09501101530003", 2.0, 1);
    grey_image b = label_image("(10)XYZ", 2.0, 1);
    grey_image row(a.width + b.width, 1, 220);
    gs1::paste(row, a, 0, 0);
    gs1::paste(row, b, a.width, 0);
    kw_reader::line_edges line = kw_reader::find_edges(row.row(0), row.width);
    EXPECT_EQ(kw_reader::find_symbols(line, row.width).size(), 2u);
}

TEST(ScanLines, EveryDirectionCoversTheImage) {
    struct row {
        int angle;
        double dx, dy;
    };
    const row rows[] = {{0, 1, 0},    {90, 0, 1},         {45, 1, 1},
                        {135, 1, -1}, {120, -0.57735, 1}, {30, 1, 0.57735}};
    for (const row& r : rows) {
        std::vector<kw_reader::scan_line> lines = kw_reader::scan_lines(200, 100, r.angle, 5.0, 2);
        ASSERT_FALSE(lines.empty()) << r.angle;
        for (const kw_reader::scan_line& line : lines) {
            EXPECT_EQ(line.angle, r.angle);
            EXPECT_NEAR(line.dx, r.dx, 1e-4) << r.angle;
            EXPECT_NEAR(line.dy, r.dy, 1e-4) << r.angle;
            // Both ends inside the image.
            for (double position : {0.5, line.length - 0.5}) {
                EXPECT_GE(line.x(position), -1e-6) << r.angle;
                EXPECT_LE(line.x(position), 199 + 1e-6) << r.angle;
                EXPECT_GE(line.y(position), -1e-6) << r.angle;
                EXPECT_LE(line.y(position), 99 + 1e-6) << r.angle;
            }
        }
    }
    // Rows 5 pixels apart, all of the image's width; lines of fewer samples than asked left out.
    std::vector<kw_reader::scan_line> rows_only = kw_reader::scan_lines(200, 100, 0, 5.0, 40);
    ASSERT_EQ(rows_only.size(), 20u);
    EXPECT_EQ(rows_only[1].y0 - rows_only[0].y0, 5.0);
    EXPECT_EQ(rows_only[0].length, 200);
    for (const kw_reader::scan_line& line : kw_reader::scan_lines(200, 100, 45, 5.0, 40))
        EXPECT_GE(line.length, 40);

    // Sampling between pixels: a vertical ramp read along a 45-degree line.
    grey_image ramp(50, 50, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) ramp.at(x, y) = static_cast<unsigned char>(4 * y);
    kw_reader::scan_line line;
    line.x0 = 0;
    line.y0 = 10.5;
    line.dx = 1;
    line.dy = 0.5;
    line.length = 20;
    std::vector<unsigned char> levels;
    kw_reader::sample_line(ramp, line, levels);
    ASSERT_EQ(levels.size(), 20u);
    EXPECT_EQ(levels[0], 42);  // between rows 10 and 11
    EXPECT_EQ(levels[19], 80); // row 20
}

TEST_F(ReaderTest, RoundTripsAtModuleSizesWithBlurNoiseAndTurn) {
    const unsigned seed = 7;
    const double modules[] = {1.5, 2.0, 3.0, 4.5, 8.0};
    const char* const data[] = {"(01)09501101530003(17)140704(10)AB-123", "(00)106141411234567897",
                                "(10)lot-7/a(21)SN0042(30)12", "(3103)000250(400)PO-9",
                                "(8200)example.com/p?id=42"};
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
            image = gs1::blurred(image, 0.35 * module);
            gs1::add_noise(image, 5.0, seed + static_cast<unsigned>(tried));
            kw_reader::image_reading reading = kw_reader::read_image(decoder(), image, rows_only());
            ASSERT_EQ(reading.symbols.size(), 1u)
                << text << " at " << module << " px, turned " << reverse << ", seed " << seed;
            const kw_reader::line_read& read = reading.symbols[0].read;
            EXPECT_EQ(read.gs1, gs1::format_parenthesised(parsed.elements));
            EXPECT_TRUE(read.check_held);
            EXPECT_EQ(read.reversed, reverse);
            EXPECT_GE(reading.symbols[0].hits.size(), 10u);
        }
}

TEST_F(ReaderTest, TheBorderCountsAsLightButASymbolCutInItsBarsDoesNotRead) {
    // The label's first bar `quiet` modules from the left border of the picture (2 pixels per
    // module); below 0 the border cuts into the symbol: its first bar (-1), its start
    // character (-5) or its data (-30).
    struct row {
        double quiet;
        bool reads;
    };
    const row rows[] = {{3.0, true},   {1.0, true},   {0.5, true},   {0.0, true},
                        {-1.0, false}, {-5.0, false}, {-30.0, false}};
    kw_reader::read_options one_line = rows_only();
    one_line.min_lines = 1;
    for (const row& r : rows) {
        grey_image label = label_image("(01)09501101530003(10)AB1", 2.0, 1);
        grey_image cut(label.width - static_cast<int>((10.0 - r.quiet) * 2.0), 1, 0);
        gs1::paste(cut, label, cut.width - label.width, 0);
        for (const grey_image& picture : {cut, gs1::turned(cut)}) { // left and right border
            if (r.reads) {
                kw_reader::line_edges line = kw_reader::find_edges(picture.row(0), picture.width);
                EXPECT_EQ(kw_reader::find_symbols(line, picture.width).size(), 1u) << r.quiet;
            }
            kw_reader::image_reading reading = kw_reader::read_image(decoder(), picture, one_line);
            ASSERT_EQ(reading.symbols.size(), r.reads ? 1u : 0u) << r.quiet;
            if (r.reads) {
                EXPECT_EQ(reading.symbols[0].read.gs1, "(01)09501101530003(10)AB1");
            }
        }
    }
}

TEST_F(ReaderTest, PlainCode128IsRefusedAndRowsMustAgree) {
    gs1::label_options options;
    options.height = 4;
    grey_image plain = gs1::render_label(label_widths("(10)AB-123", false), options);
    kw_reader::read_options one_line;
    one_line.min_lines = 1;
    kw_reader::image_reading refused = kw_reader::read_image(decoder(), plain, one_line);
    EXPECT_TRUE(refused.symbols.empty());
    EXPECT_GT(refused.lines_decoded, 0);

    grey_image label = gs1::render_label(label_widths("(10)AB-123"), options);
    kw_reader::read_options row_2;
    row_2.rows = {2};
    EXPECT_TRUE(kw_reader::read_image(decoder(), label, row_2).symbols.empty());
    kw_reader::read_options rows_2_99 = one_line;
    rows_2_99.rows = {2, 99};
    rows_2_99.flags = BK1D_CHECKSUM_VERIFY;
    kw_reader::image_reading one = kw_reader::read_image(decoder(), label, rows_2_99);
    ASSERT_EQ(one.symbols.size(), 1u);
    EXPECT_EQ(one.lines_scanned, 1); // row 99 lies outside the image
    ASSERT_EQ(one.symbols[0].hits.size(), 1u);
    EXPECT_EQ(one.symbols[0].hits[0].line.y0, 2.0);
    EXPECT_EQ(one.symbols[0].read.gs1, "(10)AB-123");
}

TEST_F(ReaderTest, LinesOfEveryDirectionAgreeTogether) {
    // The label once along row 0 and once down a column: one line of each direction reads.
    grey_image label = label_image("(10)AB-123", 2.0, 1);
    grey_image image(label.width + 20, label.width, 220);
    gs1::paste(image, label, 0, 0);
    const int column = (label.width + 10) / 2 * 2; // even: scanned before the lines between

    for (int y = 0; y < label.width; ++y) image.at(column, y) = label.at(y, 0);
    struct row {
        std::vector<int> angles;
        std::size_t symbols;
    };
    for (const row& r : {row{{0}, 0}, row{{90}, 0}, row{{0, 90}, 1}, row{{0, 45, 90}, 1}}) {
        kw_reader::read_options options;
        options.angles = r.angles;
        options.spacing = 1.0;
        kw_reader::image_reading reading = kw_reader::read_image(decoder(), image, options);
        ASSERT_EQ(reading.symbols.size(), r.symbols) << r.angles.size();
        if (r.symbols == 0) continue;
        const std::vector<kw_reader::line_hit>& hits = reading.symbols[0].hits;
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_EQ(hits[0].line.angle, 0);
        EXPECT_EQ(hits[1].line.angle, 90);
        EXPECT_NEAR(hits[1].line.x0, column, 1e-9);
        EXPECT_NEAR(hits[0].from, 20.0, 0.5); // the first bar, 10 modules in
        EXPECT_NEAR(hits[0].to, label.width - 20.0, 0.5);
    }
}

TEST_F(ReaderTest, TurnedLabelReadsAlongTheLinesAcrossIt) {
    // A label turned by 30 degrees on a grey carton: no row crosses it whole.
    grey_image flat = label_image("(01)09501101530003(10)AB-123", 2.0, 50);
    grey_image scene(420, 320, 110);
    const double cos30 = std::sqrt(3.0) / 2.0, sin30 = 0.5, cx = 210, cy = 160;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) {
            const double u = cos30 * (x - cx) + sin30 * (y - cy) + flat.width / 2.0;
            const double v = -sin30 * (x - cx) + cos30 * (y - cy) + flat.height / 2.0;
            if (u >= 0 && v >= 0 && u < flat.width && v < flat.height)
                scene.at(x, y) = flat.at(static_cast<int>(u), static_cast<int>(v));
        }
    scene = gs1::blurred(scene, 0.5);
    gs1::add_noise(scene, 3.0, 3);
    kw_reader::read_options rows;
    rows.angles = {0};
    EXPECT_TRUE(kw_reader::read_image(decoder(), scene, rows).symbols.empty());
    kw_reader::image_reading reading =
        kw_reader::read_image(decoder(), scene, kw_reader::read_options());
    ASSERT_EQ(reading.symbols.size(), 1u);
    EXPECT_EQ(reading.symbols[0].read.gs1, "(01)09501101530003(10)AB-123");
    for (const kw_reader::line_hit& hit : reading.symbols[0].hits)
        EXPECT_EQ(hit.line.angle, 30) << "a line at " << hit.line.angle << " degrees";
    EXPECT_GE(reading.symbols[0].hits.size(), 2u);
}

// A label printed with its bars `spread` modules wider (narrower when negative) and seen on a
// cylinder over +-`degrees` (0: flat), `module` pixels per module in the middle: each pixel
// takes the share of bar that it covers, the label's position at the pixel's column worked
// out through the cylinder.
// sin by its series (the C library's trigonometric functions are not usable on every target).
double sine(double t) {
    double term = t, sum = 0.0;
    for (int k = 1; k < 30; k += 2) {
        sum += term;
        term *= -t * t / ((k + 1) * (k + 2));
    }
    return sum;
}

grey_image printed_label(const std::vector<int>& widths, double module, double spread,
                         double degrees, int height) {
    const std::vector<double> edges = gs1::edge_positions(widths, 1.0, 10.0); // in modules
    const double flat = edges.back() + 10.0;                                  // label width
    const double half_angle = degrees * 3.14159265358979323846 / 180.0;
    const double radius = degrees > 0.0 ? flat / (2.0 * half_angle) : 0.0;
    const double seen = degrees > 0.0 ? 2.0 * radius * sine(half_angle) : flat;
    const int width = static_cast<int>(std::ceil(seen * module));
    auto label_at = [&](double x) { // the label's module position at a column (in modules)
        if (degrees <= 0.0) return x;
        // The angle whose point on the cylinder is seen at x, by bisection.
        double low = -half_angle, high = half_angle;
        for (int i = 0; i < 50; ++i) {
            const double mid = 0.5 * (low + high);
            (seen / 2.0 + radius * sine(mid) < x ? low : high) = mid;
        }
        return flat / 2.0 + radius * 0.5 * (low + high);
    };
    grey_image image(width, height, 220);
    for (int px = 0; px < width; ++px) {
        double bar = 0.0;
        constexpr int SUB = 8; // samples across the pixel
        for (int k = 0; k < SUB; ++k) {
            const double u = label_at((px + (k + 0.5) / SUB) / module);
            for (std::size_t i = 0; i + 1 < edges.size(); i += 2)
                if (u >= edges[i] - spread / 2.0 && u < edges[i + 1] + spread / 2.0) {
                    bar += 1.0 / SUB;
                    break;
                }
        }
        for (int y = 0; y < height; ++y)
            image.at(px, y) = static_cast<unsigned char>(std::lround(220 - 190 * bar));
    }
    return gs1::blurred(image, 0.5);
}

TEST_F(ReaderTest, InkSpreadAndCurvedLabelsRead) {
    // Bars 30 % of a module wider or narrower at 2 px per module, 45 % wider at 2.5 px, and
    // labels round a cylinder over +-60 degrees (their modules at the ends half those in the
    // middle; at 5 and 6 px the sizes of the characters differ by more than the decoder
    // takes), or +-45 degrees with ink spread: the edges are corrected for the spread and the
    // module size evened before they go to the decoder.
    struct row {
        double module, spread, degrees;
    };
    const row rows[] = {{2.0, 0.3, 0.0},  {2.0, -0.3, 0.0}, {2.5, 0.45, 0.0}, {2.0, 0.0, 60.0},
                        {5.0, 0.0, 60.0}, {6.0, 0.0, 60.0}, {3.0, 0.2, 45.0}};
    const std::string data = "(01)09501101530003(10)AB-123";
    for (const row& r : rows) {
        const grey_image label =
            printed_label(label_widths(data), r.module, r.spread, r.degrees, 40);
        grey_image scene(label.width + 40, 80, 120);
        gs1::paste(scene, label, 20, 20);
        const kw_reader::image_reading reading =
            kw_reader::read_image(decoder(), scene, kw_reader::read_options());
        ASSERT_EQ(reading.symbols.size(), 1u) << r.module << " " << r.spread << " " << r.degrees;
        EXPECT_EQ(reading.symbols[0].read.gs1, data);
    }
}

TEST_F(ReaderTest, EverySymbolWithTheCornersOfItsArea) {
    // Two labels on a carton: both are read, each with corners round its own bars (2 pixels
    // per module, quiet zones of 10 modules).
    grey_image a = label_image("(01)09501101530003", 2.0, 40);
    grey_image b = label_image("(10)XYZ-42(21)7", 2.0, 40);
    grey_image scene(std::max(a.width, b.width) + 80, 260, 90);
    gs1::paste(scene, a, 30, 20);
    gs1::paste(scene, b, 50, 150);
    kw_reader::image_reading reading =
        kw_reader::read_image(decoder(), scene, kw_reader::read_options());
    ASSERT_EQ(reading.symbols.size(), 2u);
    struct box {
        const char* gs1;
        int left, top, width, height;
    };
    const box boxes[] = {{"(01)09501101530003", 30, 20, a.width, a.height},
                         {"(10)XYZ-42(21)7", 50, 150, b.width, b.height}};
    for (const box& expected : boxes) {
        const kw_reader::symbol_read* found = nullptr;
        for (const kw_reader::symbol_read& s : reading.symbols)
            if (s.read.gs1 == expected.gs1) found = &s;
        ASSERT_NE(found, nullptr) << expected.gs1;
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const kw_reader::point& p : found->corners) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        // From the first bar to the last (within a pixel), over most of the bars' height.
        EXPECT_NEAR(left, expected.left + 20.0, 1.0) << expected.gs1;
        EXPECT_NEAR(right, expected.left + expected.width - 20.0, 1.0) << expected.gs1;
        EXPECT_GE(top, expected.top) << expected.gs1;
        EXPECT_LE(bottom, expected.top + expected.height) << expected.gs1;
        EXPECT_GT(bottom - top, 0.5 * expected.height) << expected.gs1;
    }
}

TEST_F(ReaderTest, ALineScannedAgainCountsOnce) {
    // A label whose rows all have smudges across their bars but one: the lines beside
    // and turned from the failed stretches pass along that row again, and it still counts as
    // one line.
    grey_image label = label_image("(01)09501101530003(10)AB1", 2.0, 9);
    grey_image scene(std::max(418, label.width + 20), 60, 220);
    const int left = (scene.width - label.width) / 2;
    gs1::paste(scene, label, left, 27);
    for (int y = 27; y <= 35; ++y)
        if (y != 31)
            for (int quarter = 1; quarter <= 3; ++quarter)
                for (int x = -2; x < 2; ++x) scene.at(left + quarter * label.width / 4 + x, y) = 30;
    struct row {
        int min_lines;
        std::size_t symbols;
    };
    for (const row& r : {row{1, 1}, row{2, 0}, row{3, 0}}) {
        kw_reader::read_options options;
        options.min_lines = r.min_lines;
        kw_reader::image_reading reading = kw_reader::read_image(decoder(), scene, options);
        ASSERT_EQ(reading.symbols.size(), r.symbols) << r.min_lines;
        if (r.symbols == 0) continue;
        ASSERT_EQ(reading.symbols[0].hits.size(), 1u);
        EXPECT_EQ(reading.symbols[0].hits[0].line.y0, 31.0);
    }
}

TEST_F(ReaderTest, AnnotationDrawsTheLinesThatRead) {
    grey_image label = label_image("(10)AB-123", 2.0, 40);
    grey_image image(label.width, 120, 200);
    gs1::paste(image, label, 0, 10);
    kw_reader::read_options rows;
    rows.angles = {0};
    rows.spacing = 10.0;
    kw_reader::image_reading reading = kw_reader::read_image(decoder(), image, rows);
    ASSERT_EQ(reading.symbols.size(), 1u);
    kw_reader::rgb_image picture = kw_reader::annotate(image, reading);
    ASSERT_EQ(picture.width, image.width);
    ASSERT_EQ(picture.height, image.height);
    const unsigned char* colour = kw_reader::symbol_colour(0);
    auto is = [&picture](int x, int y, const unsigned char* c) {
        const unsigned char* p = picture.at(x, y);
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    };
    std::vector<int> hit_rows;
    for (const kw_reader::line_hit& hit : reading.symbols[0].hits) {
        const int y = static_cast<int>(hit.line.y0);
        hit_rows.push_back(y);
        // Drawn over the symbol from its first bar to its last, not over the quiet zones.
        EXPECT_TRUE(is(static_cast<int>(hit.from) + 1, y, colour)) << y;
        EXPECT_TRUE(is(static_cast<int>(hit.to) - 1, y, colour)) << y;
        EXPECT_FALSE(is(static_cast<int>(hit.from) - 4, y, colour)) << y;
    }
    EXPECT_EQ(hit_rows.size(), 4u); // rows 15, 25, 35, 45 cross the bars
    // The outline of the symbol's corners: from the end of its first line to the end of its
    // last, across the bars' rows.
    const kw_reader::point* corners = reading.symbols[0].corners;
    const int right = static_cast<int>(std::lround(corners[1].x));
    for (int y = static_cast<int>(corners[1].y); y <= static_cast<int>(corners[2].y); ++y)
        EXPECT_TRUE(is(right, y, colour)) << y;
    // Rows that read nothing keep their grey; the caption lies below the label.
    const unsigned char grey[3] = {200, 200, 200};
    EXPECT_TRUE(is(label.width / 2, 5, grey));
    int caption = 0;
    for (int y = 50; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) caption += is(x, y, colour);
    EXPECT_GT(caption, 50);
}

TEST_F(ReaderTest, OneScanLineWithEachCheckFlag) {
    gs1::encoding e = gs1::encode_code128("10AB", true);
    std::vector<double> edges = gs1::edge_positions(gs1::module_widths(e.values), 3.0, 17.0);
    kw_reader::line_read strip = kw_reader::read_line(decoder(), edges, BK1D_CHECKSUM_VERIFY_STRIP);
    ASSERT_TRUE(strip.success);
    EXPECT_EQ(strip.text, "10AB");
    EXPECT_TRUE(strip.check_held);
    EXPECT_EQ(strip.gs1, "(10)AB");
    kw_reader::line_read ignore = kw_reader::read_line(decoder(), edges, BK1D_CHECKSUM_IGNORE);
    EXPECT_EQ(ignore.text, "10AB" + ignore.check_text);
    EXPECT_TRUE(ignore.check_held);

    e.values.back() = (e.values.back() + 1) % 103; // a wrong check character
    edges = gs1::edge_positions(gs1::module_widths(e.values), 3.0);
    kw_reader::line_read wrong = kw_reader::read_line(decoder(), edges, BK1D_CHECKSUM_VERIFY);
    EXPECT_TRUE(wrong.success);
    EXPECT_FALSE(wrong.check_held);
    EXPECT_TRUE(wrong.gs1.empty());
    EXPECT_FALSE(kw_reader::read_line(decoder(), {1, 2, 3}, BK1D_CHECKSUM_VERIFY).success);
}

} // namespace
