// The EAN-128 decoder's class and the exported functions and tables of its decoding pipeline.
#ifndef BK1D_EAN128_H
#define BK1D_EAN128_H

#include "bk1d_interface.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The EAN-128 (GS1-128) decoder.  It holds no state: all per-call data live in decode() and in
// the result record, shared data in the library globals below.
class bk1d_ean128 : public decoder_1d_interface {
public:
    ~bk1d_ean128() override;
    // Reads one symbol from result.edges in scan order and, failing that, reversed; files the
    // candidate under "ean128" on success.  Returns result.success, or false when the edge list
    // is empty and there is no get_edges callback (result is then left untouched).  Verifying,
    // a check character whose value is not the symbol's check value gives a candidate with an
    // empty text, however it renders; it never throws.
    bool decode(bk1d_result& result, BK1D_CHECKSUMFLAGS checksum_flags,
                bool (*get_edges)(bk1d_result&, int), int get_edges_arg,
                void (*on_decoded)(bk1d_result&)) const override;
    // The framework version, KW_VERSION ("6.6.0.5300").
    std::string getversion() const override;
};

// ---- Bar-width normalisation ----------------------------------------------------------------

// Normalises the window of `count` elements that starts at edges[0] (count + 1 positions are
// read) by its own length of `total_modules` modules, appends each element's module count to
// `modules` (low eight bits; a count that no int can hold, or not a number, is appended as 255,
// wider than any element) and returns the window's module size (negative for a reversed list).
double NormalizeBarsEan128(const double* edges, std::vector<char>& modules, int count,
                           int total_modules);

// True when the population variance of the n module sizes is below 0.25 (squared units of
// length); false for n 0 and for sizes that are not finite.
bool CheckMeanEan128ModuleWidths(const double* sizes, int n);

// General normaliser: measures bar and space module sizes on the window of `count` elements at
// position `first` (`bar_count` bars of `bar_modules` modules in all), writes the bar-to-space
// ratio and replaces `modules` with the counts of every element of the whole list.  A window
// that does not lie inside the list measures nothing: `modules` is emptied and `ratio` set to 0.
void bk1dNormalizeBars(const std::vector<double>& edges, std::vector<char>& modules, double& ratio,
                       int first, int count, int total_modules, int bar_count, int bar_modules);

// ---- Module-width recogniser ----------------------------------------------------------------

// Token codes of the lexer.
enum { EAN128_END = 0, WIDTH_1 = 258, WIDTH_2 = 259, WIDTH_3 = 260, WIDTH_4 = 261 };

extern std::vector<std::uint8_t> _bar_thicknesses; // the lexer's copy of the widths
extern std::uint32_t _index;                       // next element the lexer reads
extern int yychar;                                 // current lookahead: -2 none, 0 end, 258..261
extern std::string yylval;                         // semantic value of every token: empty
extern int yynerrs;                                // syntax errors of the current parse

// Binds a copy of the module-width sequence to the lexer and restarts it at its first entry.
void setup_lexer(const std::vector<char>& modules);
// Next token: 258..261 for widths 0/1, 2, 3, 4; 0 for a wider element (which is consumed) or
// at the end of the input (where the read position stays).
int yylex();
// Receives the parser's messages ("syntax error", "memory exhausted"); does nothing.
void yyerror(const char* message);
// Recognises the bound widths as exactly one EAN-128 symbol.  Returns 0 when accepted (decoded
// then holds the symbol's text and check text), 1 when rejected.  decoded is assigned as soon
// as the stop is complete, before the element behind it is read.
int yyparse();

// ---- Symbol-value translation ---------------------------------------------------------------

extern "C" const char codeA[103]; // code set A: characters of values 0..102
extern "C" const char codeB[103]; // code set B
extern std::string codeC[103];    // code set C: "00".."99", then three empty strings

// Translates the symbol values (byte 0 the start value 103..105, then the data values, the
// last one the check character) through the code sets.  Returns the decoded text, which ends
// with the rendering of the received check character, and the rendering of the expected check
// value in the code set in force at the end.  Fewer than two bytes give two empty strings;
// a value above 102, which the recogniser never passes, is read as 102.
std::pair<std::string, std::string> decode(const std::string& values);

// ---- Check character ------------------------------------------------------------------------

// The text that the candidate keeps: unchanged for BK1D_CHECKSUM_IGNORE (and unknown flags);
// for VERIFY unchanged when it ends with check_text, else empty; for VERIFY_STRIP without the
// check text when it ends with it, else empty.  Throws std::out_of_range for VERIFY and
// VERIFY_STRIP when check_text is longer than text.
std::string do_checksum(std::string text, std::string& check_text,
                        BK1D_CHECKSUMFLAGS checksum_flags);

// ---- Scan-line driver -----------------------------------------------------------------------

// Decoded text and check text of the last complete symbol that a parse reached.
extern std::pair<std::string, std::string> decoded;

// Starts the decode clock.
void bk1dldResetClock();
// Time on the decode clock since the last reset, in the base library's unit.
double bk1dldGetClock();

#endif
