// The image reader benchmark: label pictures made here over module size, blur, noise,
// rotation, perspective, contrast, lighting and quiet zones cut by the border, read by kwhost's
// reader, by zbar and by ZXing-C++ in process; read rate, wrong reads and time per image by
// condition, as a Markdown table.  With --pictures DIR, the same for the pictures of a folder
// made by make_pictures.sh beside this file (zint's symbols through ImageMagick), with ZXing-C++
// also without tryHarder, and false reads on the pictures that hold no GS1-128 symbol.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bk1d_interface.h"
#include "code128_symbol.h"
#include "gs1_element.h"
#include "kw_reader.h"
#include "label.h"
#include "manifest.h"

#ifdef KW_HAVE_ZBAR
#include <zbar.h>
#endif
#ifdef KW_HAVE_ZXING
#define ZX_USE_UTF8 1 // text() as UTF-8
#include <ZXing/ReadBarcode.h>
#endif

namespace {

constexpr int SCENE_W = 640, SCENE_H = 480;
constexpr int IMAGES = 20; // per condition
constexpr double PI = 3.14159265358979323846;

// Element strings of short, middle and long symbols.
const char* const DATA[] = {
    "(10)AB1",
    "(21)12345",
    "(01)09501101530003(10)AB-123",
    "(00)106141411234567897",
    "(01)09501101530003(17)140704(10)AB-123",
    "(10)lot-7/a(21)SN0042(30)12",
    "(3103)000250(400)PO-9",
    "(01)19501101530000(21)XYZ-000123(17)261231",
    "(8200)example.com/p?id=42",
    "(02)09501101530003(37)24(10)B7",
};

struct condition {
    std::string group, name;
    double module = 2.0;      // pixels per module
    double blur = 0.6;        // Gaussian, pixels
    double noise = 4.0;       // Gaussian, grey levels
    double angle = 0.0;       // degrees
    double tilt = 0.0;        // perspective: the far end this much smaller
    double contrast = 1.0;    // share of the full difference between bars and paper
    double lighting = 1.0;    // light at the far end of the label, share of the near end
    double border_quiet = -1; // modules of quiet zone left at the image's left border; <0 none
    bool long_symbols = false;
};

struct sample {
    grey_image image;
    std::string expected; // characters carried after the leading FNC1, FNC1 as GS
};

using reader_fn = std::function<std::vector<std::string>(const grey_image&)>;

// The printable characters of a read text: the readers show FNC1 in different ways (a group
// separator, another code, or not at all), so separators are left out of the comparison.
std::string normalised(std::string text) {
    if (text.rfind("]C1", 0) == 0) text.erase(0, 3);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c < 32 || c > 126; }),
               text.end());
    return text;
}

std::vector<int> widths_of(const std::string& data, std::string& carried) {
    gs1::parse_result parsed = gs1::parse_element_string(data);
    carried = gs1::to_carried(parsed.elements);
    return gs1::module_widths(gs1::encode_code128(carried, true).values);
}

// 3 x 3 matrix inverse (row-major), for the label-to-scene mapping.
void invert(const double m[9], double out[9]) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    out[0] = (e * i - f * h) / det;
    out[1] = (c * h - b * i) / det;
    out[2] = (b * f - c * e) / det;
    out[3] = (f * g - d * i) / det;
    out[4] = (a * i - c * g) / det;
    out[5] = (c * d - a * f) / det;
    out[6] = (d * h - e * g) / det;
    out[7] = (b * g - a * h) / det;
    out[8] = (a * e - b * d) / det;
}

sample make_sample(const condition& c, int index) {
    sample s;
    // A symbol that fits the picture at this size and angle, as long as the condition asks.
    const int count = sizeof DATA / sizeof DATA[0];
    std::vector<int> widths;
    double label_w = 0.0;
    for (int tries = 0; tries < count; ++tries) {
        const char* data = DATA[(index * 3 + tries + (c.long_symbols ? 5 : 0)) % count];
        widths = widths_of(data, s.expected);
        s.expected = normalised(s.expected);
        int modules = 0;
        for (int w : widths) modules += w;
        label_w = (modules + 20.0) * c.module;
        const double a = c.angle * PI / 180.0;
        const double across = std::fabs(label_w * std::cos(a)) + 60 * std::fabs(std::sin(a));
        const double down = std::fabs(label_w * std::sin(a)) + 60 * std::fabs(std::cos(a));
        if (c.border_quiet >= 0 || (across < 0.92 * SCENE_W && down < 0.92 * SCENE_H)) break;
    }
    gs1::label_options options;
    options.module = c.module;
    options.height = std::max(40, static_cast<int>(25 * c.module));
    options.quiet = 10.0;
    options.light = 220;
    options.dark = static_cast<int>(std::lround(220 - 190 * c.contrast));
    const grey_image bars = gs1::render_label(widths, options);
    grey_image label(bars.width, bars.height + 20, 220); // paper above and below the bars
    gs1::paste(label, bars, 0, 10);

    // Label plane (u, v) centred on the label; scene = T * R * P (perspective along u).
    const double a = (c.angle + (index % 2 ? 180.0 : 0.0)) * PI / 180.0;
    const double half = label.width / 2.0;
    double cx = SCENE_W / 2.0 + (index % 5 - 2) * 6.0, cy = SCENE_H / 2.0 + (index % 3 - 1) * 8.0;
    if (c.border_quiet >= 0) { // the first bar `border_quiet` modules from the left border
        cx = half - (10.0 - c.border_quiet) * c.module;
    }
    // w = 1 + p u: the far end (u = half) shows modules `tilt` smaller than the near end.
    const double p = c.tilt / (2.0 - c.tilt) / half;
    const double forward[9] = {std::cos(a), -std::sin(a), cx, std::sin(a), std::cos(a), cy,
                               p,           0.0,          1.0};
    // With P = [[1,0,0],[0,1,0],[p,0,1]] the scene point is (R (u, v) + c w) / w, w = 1 + p u.
    const double m[9] = {
        forward[0] + cx * p, forward[1], cx, forward[3] + cy * p, forward[4], cy, p, 0.0, 1.0};
    double inverse[9];
    invert(m, inverse);
    grey_image scene(SCENE_W, SCENE_H, 0);
    for (int y = 0; y < SCENE_H; ++y)
        for (int x = 0; x < SCENE_W; ++x) {
            const double X = x + 0.5, Y = y + 0.5;
            const double w = inverse[6] * X + inverse[7] * Y + inverse[8];
            const double u = (inverse[0] * X + inverse[1] * Y + inverse[2]) / w + half;
            const double v =
                (inverse[3] * X + inverse[4] * Y + inverse[5]) / w + label.height / 2.0;
            double level = 100.0 + 20.0 * x / SCENE_W; // the carton behind the label
            if (u >= 0 && v >= 0 && u < label.width && v < label.height) {
                // Bilinear between pixel centres.
                const double fu = std::max(0.0, u - 0.5), fv = std::max(0.0, v - 0.5);
                const int iu = std::min(label.width - 1, static_cast<int>(fu));
                const int iv = std::min(label.height - 1, static_cast<int>(fv));
                const int iu1 = std::min(label.width - 1, iu + 1),
                          iv1 = std::min(label.height - 1, iv + 1);
                const double du = fu - iu, dv = fv - iv;
                level = (1 - dv) * ((1 - du) * label.at(iu, iv) + du * label.at(iu1, iv)) +
                        dv * ((1 - du) * label.at(iu, iv1) + du * label.at(iu1, iv1));
            }
            if (c.lighting != 1.0) { // light falls along the label from one end to the other
                const double along = std::min(1.0, std::max(0.0, (u / label.width)));
                level *= 1.0 - (1.0 - c.lighting) * along;
            }
            scene.at(x, y) = static_cast<unsigned char>(std::lround(std::min(255.0, level)));
        }
    scene = gs1::blurred(scene, c.blur);
    gs1::add_noise(scene, c.noise, 1000u + static_cast<unsigned>(index));
    s.image = std::move(scene);
    return s;
}

std::vector<std::string> read_kwhost(const grey_image& image) {
    static decoder_1d_interface* const decoder = new_server_interface(0);
    kw_reader::image_reading reading =
        kw_reader::read_image(*decoder, image, kw_reader::read_options());
    std::vector<std::string> texts;
    for (const kw_reader::symbol_read& s : reading.symbols)
        texts.push_back(normalised(s.read.text));
    return texts;
}

#ifdef KW_HAVE_ZBAR
std::vector<std::string> read_zbar(const grey_image& image, bool gs1_only) {
    static zbar::zbar_image_scanner_t* const scanner = [] {
        zbar::zbar_image_scanner_t* s = zbar::zbar_image_scanner_create();
        zbar::zbar_image_scanner_set_config(s, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
        zbar::zbar_image_scanner_set_config(s, zbar::ZBAR_CODE128, zbar::ZBAR_CFG_ENABLE, 1);
        return s;
    }();
    zbar::zbar_image_t* z = zbar::zbar_image_create();
    zbar::zbar_image_set_format(z, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(z, static_cast<unsigned>(image.width),
                              static_cast<unsigned>(image.height));
    zbar::zbar_image_set_data(z, image.pixels.data(), image.pixels.size(), nullptr);
    std::vector<std::string> texts;
    if (zbar::zbar_scan_image(scanner, z) > 0)
        for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(z); s;
             s = zbar::zbar_symbol_next(s))
            if (!gs1_only || (zbar::zbar_symbol_get_modifiers(s) & (1u << zbar::ZBAR_MOD_GS1)))
                texts.push_back(normalised(zbar::zbar_symbol_get_data(s)));
    zbar::zbar_image_destroy(z);
    return texts;
}
#endif

#ifdef KW_HAVE_ZXING
// ZXing-C++ with its defaults (tryHarder) or, `fast`, without tryHarder and tryRotate; with
// `gs1_only` only the symbols that it reports as GS1-128 (FNC1 first, "]C1").
std::vector<std::string> read_zxing(const grey_image& image, bool fast, bool gs1_only) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    if (fast) {
        hints.setTryHarder(false);
        hints.setTryRotate(false);
    }
    ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    std::vector<std::string> texts;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid() && (!gs1_only || r.symbologyIdentifier() == "]C1"))
            texts.push_back(normalised(r.text()));
    return texts;
}
#endif

void write_picture(const std::string& dir, const condition& c, int index, const grey_image& image) {
    std::string name = dir + "/" + c.group + "-" + c.name + "-" + std::to_string(index) + ".pgm";
    for (std::size_t i = dir.size() + 1; i < name.size(); ++i)
        if (name[i] == ' ' || name[i] == '/' || name[i] == '%') name[i] = '_';
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fprintf(f, "P5\n%d %d\n255\n", image.width, image.height);
        std::fwrite(image.pixels.data(), 1, image.pixels.size(), f);
        std::fclose(f);
    }
}

struct tally {
    int read = 0, wrong = 0, images = 0;
    double seconds = 0.0;
};

std::vector<condition> conditions() {
    std::vector<condition> all;
    auto add = [&all](const std::string& group, const std::string& name,
                      const std::function<void(condition&)>& set) {
        condition c;
        c.group = group;
        c.name = name;
        set(c);
        all.push_back(c);
    };
    for (double m : {1.0, 1.5, 2.0, 3.0, 4.0})
        add("module size", std::to_string(m).substr(0, 3) + " px", [m](condition& c) {
            c.module = m;
            c.blur = 0.3 * m;
        });
    for (double b : {1.0, 1.5, 2.0})
        add("blur", "sigma " + std::to_string(b).substr(0, 3) + " px (2.5 px modules)",
            [b](condition& c) {
                c.module = 2.5;
                c.blur = b;
            });
    for (double n : {10.0, 20.0, 30.0})
        add("noise", "sigma " + std::to_string(static_cast<int>(n)),
            [n](condition& c) { c.noise = n; });
    for (double a : {5.0, 10.0, 20.0, 30.0, 45.0, 60.0, 75.0, 90.0})
        add("rotation", std::to_string(static_cast<int>(a)) + " deg", [a](condition& c) {
            c.angle = a;
            c.long_symbols = true;
        });
    for (double t : {0.2, 0.4})
        add("perspective", "far end " + std::to_string(static_cast<int>(t * 100)) + " % smaller",
            [t](condition& c) {
                c.tilt = t;
                c.module = 2.5;
            });
    for (double k : {0.5, 0.3, 0.2})
        add("contrast", std::to_string(static_cast<int>(k * 100)) + " %",
            [k](condition& c) { c.contrast = k; });
    for (double l : {0.5, 0.3})
        add("lighting", "falling to " + std::to_string(static_cast<int>(l * 100)) + " %",
            [l](condition& c) { c.lighting = l; });
    for (double q : {2.0, 3.0})
        add("border quiet zone", std::to_string(static_cast<int>(q)) + " modules at the border",
            [q](condition& c) { c.border_quiet = q; });
    return all;
}

struct reader {
    const char* name;
    reader_fn read;
};

// The readers compared; kwhost's first.  `gs1_only`: the others' reads count only where they
// report a GS1-128 symbol (on pictures with other Code 128 symbols, a read that is no false
// one for them).
std::vector<reader> all_readers(bool gs1_only, bool with_fast) {
    std::vector<reader> readers{{"kwhost", read_kwhost}};
#ifdef KW_HAVE_ZBAR
    readers.push_back({"zbar", [gs1_only](const grey_image& i) { return read_zbar(i, gs1_only); }});
#endif
#ifdef KW_HAVE_ZXING
    readers.push_back({with_fast ? "ZXing (tryHarder)" : "ZXing",
                       [gs1_only](const grey_image& i) { return read_zxing(i, false, gs1_only); }});
    if (with_fast)
        readers.push_back({"ZXing (fast)", [gs1_only](const grey_image& i) {
                               return read_zxing(i, true, gs1_only);
                           }});
#endif
    (void)gs1_only;
    (void)with_fast;
    return readers;
}

// The least time of three reads, and the texts read.
std::vector<std::string> timed_read(const reader& r, const grey_image& image, double& seconds) {
    std::vector<std::string> texts;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        texts = r.read(image);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    seconds = best;
    return texts;
}

// One picture of a folder made by make_pictures.sh: its file, condition and expected texts.
struct picture {
    std::string file, condition;
    std::vector<std::string> expected; // empty: no GS1-128 symbol
};

// The pictures (manifest.h) with their expected texts: each element string's characters
// without the brackets.
std::vector<picture> read_manifest(const std::string& dir) {
    std::vector<picture> pictures;
    for (const kw_manifest::picture& m : kw_manifest::read(dir)) {
        picture p{m.file, m.condition, {}};
        for (std::string e : m.elements) {
            e.erase(std::remove_if(e.begin(), e.end(), [](char c) { return c == '[' || c == ']'; }),
                    e.end());
            p.expected.push_back(e);
        }
        pictures.push_back(p);
    }
    return pictures;
}

struct folder_tally {
    int pictures = 0, labels = 0, read = 0, wrong = 0, false_reads = 0;
    double seconds = 0.0, slowest = 0.0;
};

// The pictures of a folder by condition, each reader side by side: labels read, pictures with
// a wrong text, pictures without a symbol where a symbol was read, and the time per picture.
int run_folder(const std::string& dir, const std::string& misses) {
    const std::vector<picture> pictures = read_manifest(dir);
    if (pictures.empty()) {
        std::fprintf(stderr, "no pictures in %s/manifest.txt\n", dir.c_str());
        return 1;
    }
    const std::vector<reader> readers = all_readers(true, true);
    std::vector<std::string> order; // conditions in the manifest's order, those without last
    std::map<std::string, std::vector<folder_tally>> tallies;
    std::map<std::string, std::string> sizes;
    for (const picture& p : pictures) {
        grey_image image;
        std::string error;
        if (!kw_reader::read_image_file(dir + "/" + p.file, image, error)) {
            std::fprintf(stderr, "%s: %s\n", p.file.c_str(), error.c_str());
            return 1;
        }
        if (!tallies.count(p.condition)) {
            order.push_back(p.condition);
            tallies[p.condition].resize(readers.size());
            sizes[p.condition] = std::to_string(image.width) + " x " + std::to_string(image.height);
        } else if (sizes[p.condition].find(std::to_string(image.width) + " x ") != 0) {
            sizes[p.condition] = "various";
        }
        for (std::size_t r = 0; r < readers.size(); ++r) {
            double seconds = 0.0;
            const std::vector<std::string> texts = timed_read(readers[r], image, seconds);
            folder_tally& t = tallies[p.condition][r];
            ++t.pictures;
            t.seconds += seconds;
            t.slowest = std::max(t.slowest, seconds);
            t.labels += static_cast<int>(p.expected.size());
            int right = 0;
            bool wrong = false;
            for (const std::string& e : p.expected)
                right += std::find(texts.begin(), texts.end(), e) != texts.end();
            for (const std::string& text : texts)
                wrong |= std::find(p.expected.begin(), p.expected.end(), text) == p.expected.end();
            t.read += right;
            if (p.expected.empty())
                t.false_reads += !texts.empty();
            else
                t.wrong += wrong;
            if (r == 0 && right < static_cast<int>(p.expected.size()) && !misses.empty()) {
                std::string error;
                kw_reader::write_pgm(misses + "/" + p.file, image, error);
            }
        }
    }
    std::stable_partition(order.begin(), order.end(),
                          [&](const std::string& c) { return tallies[c][0].labels > 0; });
    std::printf("## Image reader on %zu pictures of %s\n\n", pictures.size(), dir.c_str());
    std::printf("Labels read of those in the pictures (pictures without a symbol: pictures where "
                "a symbol was read), pictures with a wrong text, and milliseconds per picture "
                "in process (the least of three reads).\n\n");
    std::printf("| condition | size | pictures |");
    for (const reader& r : readers) std::printf(" %s read | wrong | ms |", r.name);
    std::printf("\n|---|---|---:|");
    for (std::size_t i = 0; i < readers.size(); ++i) std::printf("---:|---:|---:|");
    std::printf("\n");
    std::vector<folder_tally> overall(readers.size());
    for (const std::string& c : order) {
        const std::vector<folder_tally>& t = tallies[c];
        std::printf("| %s | %s | %d |", c.c_str(), sizes[c].c_str(), t[0].pictures);
        for (std::size_t r = 0; r < readers.size(); ++r) {
            if (t[r].labels > 0)
                std::printf(" %d/%d | %d | %.2f |", t[r].read, t[r].labels, t[r].wrong,
                            1000.0 * t[r].seconds / t[r].pictures);
            else
                std::printf(" %d false | %d | %.2f |", t[r].false_reads, t[r].wrong,
                            1000.0 * t[r].seconds / t[r].pictures);
            overall[r].pictures += t[r].pictures;
            overall[r].labels += t[r].labels;
            overall[r].read += t[r].read;
            overall[r].wrong += t[r].wrong;
            overall[r].false_reads += t[r].false_reads;
            overall[r].seconds += t[r].seconds;
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("| **all** | | %d |", overall[0].pictures);
    for (const folder_tally& t : overall)
        std::printf(" %d/%d, %d false | %d | %.2f |", t.read, t.labels, t.false_reads, t.wrong,
                    1000.0 * t.seconds / t.pictures);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // kw_image_bench [GROUP] [--misses DIR]: the pictures made here, one group of conditions
    // alone; the pictures that kwhost's reader did not read written to DIR.
    // kw_image_bench --pictures DIR [--misses DIR]: the pictures of a folder with a manifest
    // (bench/image/make_pictures.sh).
    std::string only, misses, folder;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--misses" && i + 1 < argc)
            misses = argv[++i];
        else if (std::string(argv[i]) == "--pictures" && i + 1 < argc)
            folder = argv[++i];
        else
            only = argv[i];
    }
    if (!folder.empty()) return run_folder(folder, misses);
    const std::vector<reader> readers = all_readers(false, false);
    std::printf("## Image reader: %d label pictures of %d x %d per condition\n\n", IMAGES, SCENE_W,
                SCENE_H);
    std::printf("| condition |");
    for (const reader& r : readers)
        std::printf(" %s read | %s wrong | %s ms |", r.name, r.name, r.name);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < readers.size(); ++i) std::printf("---:|---:|---:|");
    std::printf("\n");
    std::vector<tally> overall(readers.size());
    for (const condition& c : conditions()) {
        if (!only.empty() && c.group != only) continue;
        std::vector<tally> t(readers.size());
        for (int i = 0; i < IMAGES; ++i) {
            const sample s = make_sample(c, i);
            for (std::size_t r = 0; r < readers.size(); ++r) {
                // The least of three runs: the one least disturbed on a shared machine.
                double best = 0.0;
                const std::vector<std::string> texts = timed_read(readers[r], s.image, best);
                t[r].seconds += best;
                ++t[r].images;
                bool right = false, wrong = false;
                for (const std::string& text : texts) (text == s.expected ? right : wrong) = true;
                if (r == 0 && !right && !misses.empty()) write_picture(misses, c, i, s.image);
                t[r].read += right;
                t[r].wrong += wrong;
            }
        }
        std::printf("| %s: %s |", c.group.c_str(), c.name.c_str());
        for (std::size_t r = 0; r < readers.size(); ++r) {
            std::printf(" %d %% | %d | %.2f |", 100 * t[r].read / t[r].images, t[r].wrong,
                        1000.0 * t[r].seconds / t[r].images);
            overall[r].read += t[r].read;
            overall[r].wrong += t[r].wrong;
            overall[r].images += t[r].images;
            overall[r].seconds += t[r].seconds;
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("| **all conditions** |");
    for (const tally& t : overall)
        std::printf(" %d %% | %d | %.2f |", t.images ? 100 * t.read / t.images : 0, t.wrong,
                    t.images ? 1000.0 * t.seconds / t.images : 0.0);
    std::printf("\n");
    return 0;
}
