// The image reader: GS1-128 symbols read with the decoder plug-in from one scan line, or from
// the scan lines of a grey picture in every direction with their reads voted on; image files
// in (PGM, PNG, JPEG) and PGM out, and the picture of a reading.  The reader loads no
// plug-in: the caller hands it the decoder's interface.
#ifndef KW_READER_H
#define KW_READER_H

#include <cstddef>
#include <string>
#include <vector>

#include "bk1d_interface.h"
#include "grey_image.h"

namespace kw_reader {

// One straight scan line: sample i is taken at pixel (x0 + i * dx, y0 + i * dy) (column, row;
// fractions lie between pixels).  One of dx and dy is 1 (the line steps a whole pixel along
// its main axis), so a position along the line scales to pixels by the same factor everywhere
// on it.  Positions along the line count like pixel coordinates: sample i covers i to i + 1.
struct scan_line {
    int angle = 0; // degrees from the rows, clockwise on the image (y down), 0 to 179
    double x0 = 0.0, y0 = 0.0;
    double dx = 1.0, dy = 0.0;
    int length = 0; // samples
    // The pixel (column, row) at a position along the line.
    double x(double position) const { return x0 + (position - 0.5) * dx; }
    double y(double position) const { return y0 + (position - 0.5) * dy; }
};

// What the decoder made of one scan line.
struct line_read {
    bool success = false;      // the decoder parsed a symbol
    std::string text;          // the candidate's text after check handling
    std::string check_text;    // the expected check text
    bool check_held = false;   // the check character matched
    bool reversed = false;     // the symbol lay against the scan direction
    std::vector<char> modules; // module widths in reading order
    double decode_time = 0.0;  // the decoder's clock (microseconds)
    std::string gs1;           // "(01)..." reading, empty when there is none
    std::string gs1_error;     // why there is none
};

// Decodes one edge list with the decoder plug-in.
line_read read_line(const decoder_1d_interface& decoder, const std::vector<double>& edges,
                    BK1D_CHECKSUMFLAGS flags, int row = -1);

// Every direction the image reader scans by default: rows (0), every 15 degrees, columns (90).
std::vector<int> every_direction();

// The spacing of scan lines that `read_image` takes when it is given none: 8 pixels (a label
// 16 pixels tall is crossed twice, however large the picture), or 1/30 of the image's smaller
// side when that is less, at least every pixel.
double default_spacing(const grey_image& image);

struct read_options {
    BK1D_CHECKSUMFLAGS flags = BK1D_CHECKSUM_VERIFY_STRIP;
    int min_lines = 2;                           // agreeing lines a read needs
    std::vector<int> angles = every_direction(); // directions of the scan lines, degrees
    double spacing = 0.0;                        // pixels between lines; 0: default_spacing
    std::vector<int> rows; // when given, these rows only (outside the image ignored)
    bool refine = true;    // lines a few degrees off those that read a symbol too few times
};

// One scan line that read a symbol, and the stretch of it that the symbol filled.
struct line_hit {
    scan_line line;
    double from = 0.0, to = 0.0; // positions along the line of the outer edges of the symbol
};

// A place in an image, in pixels: column and row, fractions between pixel centres.
struct point {
    double x = 0.0, y = 0.0;
};

// One symbol read on enough lines.
struct symbol_read {
    line_read read;             // the read of its first line
    std::vector<line_hit> hits; // the lines that read the same text, one entry per line
    // The area of the symbol that its lines read: the ends of the outermost two of the lines
    // of the direction that read it most often, in order round the area (the start and end of
    // one line, then the end and start of the other).  Of a symbol read by one line of that
    // direction, that line's ends twice.
    point corners[4];
};

struct image_reading {
    std::vector<symbol_read> symbols; // most lines first
    int lines_scanned = 0;
    int lines_decoded = 0; // stretches handed to the decoder
};

// Scans the image along lines in the given directions (or the given rows) and returns the
// texts that at least `min_lines` lines read with a check character that held.  Of the lines
// of a direction, one between two that show no bars at all is not scanned.  A line counts
// once for each text it read, however many of its stretches read it.  A stretch that does not
// read is tried again with its module size evened out along it (a label seen at a slant).
// With `refine` (and no `rows`), a text read by fewer than `min_lines` lines gets further
// lines, at up to 7 degrees either side of each line that read it and through the middle of
// the symbol, so that a label lying between two directions finds its second line.
image_reading read_image(const decoder_1d_interface& decoder, const grey_image& image,
                         const read_options& options);

// The text with control characters, backslashes and bytes above 126 written as \xNN escapes:
// how the reader and kwhost show a symbol's text.
std::string printable(const std::string& text);

// Image files.

// The pixels that `read_image_file` takes at most unless told otherwise: 64 megapixels (8192 x
// 8192).
constexpr long long DEFAULT_MAX_PIXELS = 64LL << 20;
// The longest side of an image that the reader takes, in pixels, whatever the budget.
constexpr int MAX_IMAGE_SIDE = 1 << 15;

// The formats that `read_image_file` reads in this build: "PGM (P5, P2), PNG, JPEG" or fewer
// (PNG and JPEG when the build found libpng and libjpeg).
std::string image_formats();

// Reads the image at `path` ("-": standard input, read to its end) of whatever format its
// first bytes show: PGM (binary P5 or plain P2, up to 65535 grey levels scaled to 0..255),
// PNG (any colour type and depth; colour turned
// to grey, transparency laid over white) or JPEG (baseline or progressive; colour turned to
// grey).  False with `error` set, naming the file, for a file that cannot be read or is no
// regular file, an image of another format or of one this build leaves out (the message says
// what to install), a damaged image (JPEG data that libjpeg had to patch up counts as
// damaged), and an image of more than `max_pixels` pixels, which is refused once its header
// is read, before room is made for it; no more bytes are read than the header announces.
// Standard input is taken up to 6 bytes a pixel of the budget, and no more than this process
// can address (a clear error, not a failed allocation, on the 32-bit camera).
bool read_image_file(const std::string& path, grey_image& image, std::string& error,
                     long long max_pixels = DEFAULT_MAX_PIXELS);

// Writes the image as a binary PGM (P5, 255 grey levels).  False with `error` set when the
// file cannot be written.
bool write_pgm(const std::string& path, const grey_image& image, std::string& error);

// Pictures of a reading: the image in colour with every scan line that read a symbol drawn
// over it and the symbol's text beside it.

// A colour raster: red, green and blue bytes per pixel, row by row without padding.
struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // width x height x 3 bytes, row 0 first

    rgb_image() = default;
    rgb_image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
    unsigned char* at(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    const unsigned char* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// The colour that `annotate` gives the i-th symbol of a reading (0 = the one read most).
const unsigned char* symbol_colour(std::size_t i);

// The image in grey with, for each symbol of the reading in its colour, the stretch of every
// line that read it, the outline of its corners and, beside the symbol (below it, or above it when
// there is no room), its GS1 reading (or its text) and the number of lines, on a black box in a
// small built-in font.
rgb_image annotate(const grey_image& image, const image_reading& reading);

// Writes the image as binary PPM (P6); false with `error` when the file cannot be written.
bool write_ppm(const std::string& path, const rgb_image& image, std::string& error);

} // namespace kw_reader

#endif
