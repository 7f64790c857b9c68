// The scan-line driver as the host sees it: reads, callbacks, the candidate map and grades.
#include "bk1d_ean128.h"
#include "support/gs1_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// What the host's callbacks saw and what they are to do.
struct Host {
    int get_edges_calls = 0, get_edges_arg = 0;
    std::vector<double> edges_to_give;
    int on_decoded_calls = 0;
    bool success_when_called = false, candidate_when_called = false;
    bool passes[3] = {true, true, true};
    int grades[4] = {4, 4, 4, 4};
    bool clear_success = false;
} host;

bool give_edges(bk1d_result& result, int arg) {
    ++host.get_edges_calls;
    host.get_edges_arg = arg;
    result.edges = host.edges_to_give;
    return false; // ignored by the decoder
}

void grade(bk1d_result& result) {
    ++host.on_decoded_calls;
    host.success_when_called = result.success;
    host.candidate_when_called = result.candidates.count("ean128") != 0;
    result.quality_pass_1 = host.passes[0];
    result.quality_pass_2 = host.passes[1];
    result.quality_pass_3 = host.passes[2];
    result.quality_grade_1 = host.grades[0];
    result.quality_grade_2 = host.grades[1];
    result.quality_grade_3 = host.grades[2];
    result.quality_grade_4 = host.grades[3];
    if (host.clear_success) result.success = false;
}

void throw_from_host(bk1d_result&) {
    throw std::runtime_error("host");
}

bool throw_for_edges(bk1d_result&, int) {
    throw std::runtime_error("host");
}

// Start C, FNC1, 12 34 56, check 42: "12345642".
const std::vector<int> DIGITS = gs1::with_check({105, 102, 12, 34, 56});

std::vector<double> line_of(const std::vector<int>& values, double module = 2.5,
                            double offset = 40.0) {
    std::mt19937 rng(1);
    return gs1::edges(gs1::widths(values), module, offset, 0.0, rng);
}

std::vector<double> backwards(std::vector<double> edges) {
    return std::vector<double>(edges.rbegin(), edges.rend());
}

class Driver : public testing::Test {
protected:
    void SetUp() override { host = Host(); }
    void TearDown() override { delete_server_interface(0, decoder); }

    bool read(BK1D_CHECKSUMFLAGS flags = BK1D_CHECKSUM_VERIFY, bool with_grading = false) {
        return decoder->decode(result, flags, give_edges, 17, with_grading ? grade : nullptr);
    }

    // Marks the lexer so that a parse would be seen.
    void mark_lexer() {
        setup_lexer(std::vector<char>{9, 9, 9});
        _index = 3;
    }
    bool lexer_untouched() const { return _index == 3 && _bar_thicknesses.size() == 3; }

    decoder_1d_interface* decoder = new_server_interface(0);
    bk1d_result result;
};

TEST_F(Driver, ReadsALineInScanOrder) {
    result.edges = line_of(DIGITS);
    const std::vector<double> before = result.edges;
    EXPECT_TRUE(read());
    EXPECT_TRUE(result.success);
    ASSERT_EQ(1u, result.candidates.count("ean128"));
    const bk1d_candidate_result& c = result.candidates["ean128"];
    EXPECT_EQ("12345642", c.text);
    EXPECT_EQ("42", c.check_text);
    EXPECT_FALSE(c.reversed);
    EXPECT_EQ(1.0, c.score);
    EXPECT_GE(c.decode_time, 0.0);
    EXPECT_EQ(gs1::widths(DIGITS), c.modules);
    EXPECT_EQ(before, result.edges);
    EXPECT_EQ(0, host.get_edges_calls);
}

TEST_F(Driver, ReadsTheSameLineFromTheOtherEnd) {
    result.edges = backwards(line_of(DIGITS));
    EXPECT_TRUE(read());
    const bk1d_candidate_result& c = result.candidates["ean128"];
    EXPECT_EQ("12345642", c.text);
    EXPECT_TRUE(c.reversed);
    EXPECT_EQ(gs1::widths(DIGITS), c.modules); // reading order, as the forward read gives
}

TEST_F(Driver, CheckFlagsShapeTheText) {
    const struct {
        BK1D_CHECKSUMFLAGS flags;
        const char* text;
    } cases[] = {{BK1D_CHECKSUM_IGNORE, "12345642"},
                 {BK1D_CHECKSUM_VERIFY, "12345642"},
                 {BK1D_CHECKSUM_VERIFY_STRIP, "123456"}};
    for (const auto& c : cases) {
        result.edges = line_of(DIGITS);
        EXPECT_TRUE(read(c.flags));
        EXPECT_EQ(c.text, result.candidates["ean128"].text) << c.flags;
    }
}

TEST_F(Driver, LinesOfTheWrongLengthAreNeverParsed) {
    for (int n : {13, 14, 19, 21, 25, 27}) {
        result.edges.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) result.edges[static_cast<std::size_t>(i)] = 3.0 * i;
        result.success = true;
        mark_lexer();
        EXPECT_FALSE(read(BK1D_CHECKSUM_VERIFY, true)) << n;
        EXPECT_FALSE(result.success) << n;
        EXPECT_TRUE(lexer_untouched()) << n;
    }
    EXPECT_EQ(0, host.on_decoded_calls);
    EXPECT_TRUE(result.candidates.empty());
}

TEST_F(Driver, TwentyPositionsCannotHoldASymbol) {
    // Start, one character, stop: the grammar needs FNC1 and a check character.
    result.edges = line_of({104, 102});
    ASSERT_EQ(20u, result.edges.size());
    EXPECT_FALSE(read());
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.candidates.empty());
}

TEST_F(Driver, NoEdgesAndNoCallbackLeavesTheResultAlone) {
    result.success = true;
    result.overall_grade = 3;
    EXPECT_FALSE(decoder->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0, grade));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(3, result.overall_grade);
    EXPECT_EQ(0, host.on_decoded_calls);
}

TEST_F(Driver, AsksTheHostForMissingEdges) {
    // 26 positions: start C, FNC1, and the check character alone, "01".
    host.edges_to_give = line_of(gs1::with_check({105, 102}));
    ASSERT_EQ(26u, host.edges_to_give.size());
    EXPECT_TRUE(read());
    EXPECT_EQ(1, host.get_edges_calls);
    EXPECT_EQ(17, host.get_edges_arg);
    EXPECT_EQ("01", result.candidates["ean128"].text);
}

TEST_F(Driver, CallbackThatGivesNothingFailsTheRead) {
    result.success = true;
    EXPECT_FALSE(read());
    EXPECT_EQ(1, host.get_edges_calls);
    EXPECT_FALSE(result.success);
}

TEST_F(Driver, GradesAreTheSmallestOfTheEightValues) {
    const struct {
        bool passes[3];
        int grades[4];
        int overall;
    } cases[] = {{{true, true, true}, {3, 4, 2, 4}, 2},
                 {{true, false, true}, {3, 4, 2, 4}, 0},
                 {{true, true, true}, {4, 4, 4, 4}, 4},
                 {{true, true, true}, {4, -3, 4, 4}, -3}};
    for (const auto& c : cases) {
        std::copy(c.passes, c.passes + 3, host.passes);
        std::copy(c.grades, c.grades + 4, host.grades);
        result.edges = line_of(DIGITS);
        EXPECT_TRUE(read(BK1D_CHECKSUM_VERIFY, true));
        EXPECT_EQ(c.overall, result.overall_grade);
    }
    EXPECT_EQ(4, host.on_decoded_calls);
    EXPECT_TRUE(host.success_when_called);
}

TEST_F(Driver, GradingRunsBeforeTheCandidateIsFiled) {
    result.edges = line_of(DIGITS);
    EXPECT_TRUE(read(BK1D_CHECKSUM_VERIFY, true));
    EXPECT_FALSE(host.candidate_when_called);
    EXPECT_EQ(1u, result.candidates.count("ean128"));
}

TEST_F(Driver, WithoutGradingTheOverallGradeIsUntouched) {
    result.overall_grade = -77;
    result.edges = line_of(DIGITS);
    EXPECT_TRUE(read());
    EXPECT_EQ(-77, result.overall_grade);
}

TEST_F(Driver, HostThatClearsSuccessKeepsTheCandidateOut) {
    host.clear_success = true;
    result.edges = line_of(DIGITS);
    EXPECT_FALSE(read(BK1D_CHECKSUM_VERIFY, true));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(0, result.overall_grade);
    EXPECT_TRUE(result.candidates.empty());
}

TEST_F(Driver, LatestReadReplacesTheCandidateAndOthersStay) {
    result.candidates["other"].text = "kept";
    result.edges = line_of(DIGITS);
    ASSERT_TRUE(read());
    result.edges = backwards(line_of(gs1::with_check({104, 102, 33, 34}), 3.0, 7.0));
    ASSERT_TRUE(read());
    ASSERT_EQ(2u, result.candidates.size());
    EXPECT_EQ("kept", result.candidates["other"].text);
    const bk1d_candidate_result& c = result.candidates["ean128"];
    EXPECT_EQ("AB", c.text.substr(0, 2));
    EXPECT_TRUE(c.reversed);
    EXPECT_EQ(gs1::widths(gs1::with_check({104, 102, 33, 34})), c.modules);
}

// One result record for reads whose check texts have two, one, no and again two characters:
// each candidate holds its own read's text and check text, nothing of the read before.
TEST_F(Driver, ReusedResultHoldsEachReadsTexts) {
    const struct {
        std::vector<int> values;
        const char* text;
        const char* check_text;
    } reads[] = {
        {gs1::with_check({105, 102, 12, 34, 56}), "12345642", "42"},
        {gs1::with_check({104, 102, 33, 34}), "ABa", "a"},
        {gs1::with_check({105, 102, 50}), "50", ""}, // check value 101: nothing in code C
        {gs1::with_check({105, 102, 12, 34, 56}), "12345642", "42"},
    };
    for (const auto& r : reads) {
        result.edges = line_of(r.values);
        ASSERT_TRUE(read()) << r.text;
        const bk1d_candidate_result& c = result.candidates["ean128"];
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.check_text, c.check_text) << r.text;
    }
}

TEST_F(Driver, FailedReadKeepsTheEarlierCandidate) {
    result.edges = line_of(DIGITS);
    ASSERT_TRUE(read());
    const bk1d_candidate_result before = result.candidates["ean128"];
    result.edges.back() += 40.0; // the stop's last bar far too wide
    EXPECT_FALSE(read());
    const bk1d_candidate_result& after = result.candidates["ean128"];
    EXPECT_EQ(before.text, after.text);
    EXPECT_EQ(before.modules, after.modules);
    EXPECT_EQ(before.decode_time, after.decode_time);
}

TEST_F(Driver, WrongCheckCharacterFilesAnEmptyText) {
    result.edges = line_of(DIGITS);
    ASSERT_TRUE(read());
    std::vector<int> wrong = DIGITS;
    wrong.back() = 43;
    result.edges = backwards(line_of(wrong));
    EXPECT_TRUE(read());
    EXPECT_TRUE(result.success);
    const bk1d_candidate_result& c = result.candidates["ean128"];
    EXPECT_EQ("", c.text);
    EXPECT_EQ("42", c.check_text);
    EXPECT_FALSE(c.reversed); // only a read with text tells the direction
    EXPECT_EQ(gs1::widths(wrong), c.modules);
}

TEST_F(Driver, InconsistentModuleSizesFailBeforeParsing) {
    // Every character window drawn at its own module size: 2, 3, 1, 2, ...
    const std::vector<char> widths = gs1::widths(DIGITS);
    const double sizes[] = {2.0, 3.0, 1.0, 2.0, 3.0, 1.0, 2.0};
    result.edges = {0.0};
    for (std::size_t i = 0; i < widths.size(); ++i)
        result.edges.push_back(result.edges.back() +
                               widths[i] * sizes[std::min<std::size_t>(i / 6, 6)]);
    mark_lexer();
    EXPECT_FALSE(read());
    EXPECT_TRUE(lexer_untouched());
}

TEST_F(Driver, ExceptionsReachTheHost) {
    result.edges = line_of(DIGITS);
    EXPECT_THROW(decoder->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0, throw_from_host),
                 std::runtime_error);
    EXPECT_TRUE(result.candidates.empty());
    result.edges.clear();
    EXPECT_THROW(decoder->decode(result, BK1D_CHECKSUM_VERIFY, throw_for_edges, 0, nullptr),
                 std::runtime_error);
}

// A check character whose value is not the check value is no good read, also where it renders
// as the right one does (code C values 100 to 102 render as nothing, several values of code
// sets A and B as NUL) or where the check text is longer than the text.
struct CheckCase {
    const char* what;
    std::vector<int> values; // start .. check character
    std::string ignored, verified, stripped, check_text;
};

const std::string NUL(1, '\0');

const CheckCase check_cases[] = {
    {"C: 42 for 102, which renders as nothing", {105, 102, 10, 27, 42}, "102742", "", "", ""},
    {"C: the right 102", {105, 102, 10, 27, 102}, "1027", "1027", "1027", ""},
    {"B, CODE C: 100, which renders as nothing, for 95", {104, 102, 99, 100}, "", "", "", "95"},
    {"B: 97 for 96, both NUL", {104, 102, 48, 97}, "P" + NUL, "", "", NUL},
    {"B: the right 96", {104, 102, 48, 96}, "P" + NUL, "P" + NUL, "P", NUL},
    {"A: 99 for 64, both NUL", {103, 102, 84, 99}, "\x14" + NUL, "", "", NUL},
    {"A: the right 64", {103, 102, 84, 64}, "\x14" + NUL, "\x14" + NUL, "\x14", NUL},
};

TEST_F(Driver, CheckCharacterIsVerifiedByItsValue) {
    for (const CheckCase& c : check_cases)
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed" : ""));
            const struct {
                BK1D_CHECKSUMFLAGS flags;
                const std::string& text;
            } by_flag[] = {{BK1D_CHECKSUM_IGNORE, c.ignored},
                           {BK1D_CHECKSUM_VERIFY, c.verified},
                           {BK1D_CHECKSUM_VERIFY_STRIP, c.stripped}};
            for (const auto& f : by_flag) {
                result = bk1d_result();
                result.edges = reversed ? backwards(line_of(c.values)) : line_of(c.values);
                bool read_ok = false;
                ASSERT_NO_THROW(read_ok = read(f.flags)) << f.flags;
                EXPECT_TRUE(read_ok) << f.flags;
                EXPECT_TRUE(result.success) << f.flags;
                ASSERT_EQ(1u, result.candidates.count("ean128")) << f.flags;
                const bk1d_candidate_result& filed = result.candidates["ean128"];
                EXPECT_EQ(f.text, filed.text) << f.flags;
                EXPECT_EQ(c.check_text, filed.check_text) << f.flags;
                EXPECT_EQ(reversed && !f.text.empty(), filed.reversed) << f.flags;
            }
        }
}

} // namespace

namespace {

TEST_F(Driver, LexerHoldsTheWholeLineOfTheLastParse) {
    // 38 positions one unit apart, but the last bar 40 units wide: the forward windows agree
    // (the stop's size is not tested) and the parse fails at once; the reversed line's first
    // window holds the wide bar, so it is never parsed.  The lexer keeps the forward line.
    result.edges.clear();
    for (int i = 0; i < 37; ++i) result.edges.push_back(i);
    result.edges.push_back(36 + 40);
    EXPECT_FALSE(read());

    std::vector<char> expected;
    for (int w = 0; w < 5; ++w) NormalizeBarsEan128(&result.edges[6 * w], expected, 6, 11);
    NormalizeBarsEan128(&result.edges[30], expected, 7, 13);
    EXPECT_EQ(std::vector<std::uint8_t>(expected.begin(), expected.end()), _bar_thicknesses);
    EXPECT_EQ(2u, _index); // 2 2 ...: no start character begins so
    EXPECT_EQ(WIDTH_2, yychar);
    EXPECT_EQ(1, yynerrs);
}

} // namespace

namespace {

// What the lexer held while the host graded, and widths the host then binds to it.
struct LexerSeen {
    std::vector<std::uint8_t> widths;
    std::uint32_t index = 0;
    int lookahead = -2, errors = -1;
} lexer_seen;

void grade_and_parse_elsewhere(bk1d_result& result) {
    lexer_seen.widths = _bar_thicknesses;
    lexer_seen.index = _index;
    lexer_seen.lookahead = yychar;
    lexer_seen.errors = yynerrs;
    setup_lexer(std::vector<char>{1, 2, 3});
    result.quality_pass_1 = result.quality_pass_2 = result.quality_pass_3 = true;
    result.quality_grade_1 = result.quality_grade_2 = 4;
    result.quality_grade_3 = result.quality_grade_4 = 4;
}

TEST_F(Driver, CandidateKeepsTheWidthsOfItsPassWhateverTheHostParsesMeanwhile) {
    const std::vector<char> widths = gs1::widths(DIGITS);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        lexer_seen = LexerSeen();
        result.edges = reversed ? backwards(line_of(DIGITS)) : line_of(DIGITS);
        EXPECT_TRUE(
            decoder->decode(result, BK1D_CHECKSUM_VERIFY, nullptr, 0, grade_and_parse_elsewhere));
        // While grading, the lexer holds the accepted line, read to its end.
        EXPECT_EQ(std::vector<std::uint8_t>(widths.begin(), widths.end()), lexer_seen.widths);
        EXPECT_EQ(widths.size(), lexer_seen.index);
        EXPECT_EQ(0, lexer_seen.lookahead);
        EXPECT_EQ(0, lexer_seen.errors);
        const bk1d_candidate_result& c = result.candidates["ean128"];
        EXPECT_EQ(widths, c.modules);
        EXPECT_EQ("12345642", c.text);
        EXPECT_EQ(reversed, c.reversed);
        EXPECT_EQ(4, result.overall_grade);
    }
}

// Lines of start C, FNC1, 10 and check 21 whose windows alternate between the module sizes a and
// a + 1 (the stop a): the variance of the four sizes that are tested lies within a rounding of
// 0.25.  The refused ones pass only where the variance's last multiply and subtraction are
// fused, as a compiler left to itself does on the camera.
struct LimitLine {
    double offset, a;
    bool read;
};

const LimitLine limit_lines[] = {
    {25.0, 2.0977860688532672, false}, {50.0, 1.2598344053594546, false},
    {75.0, 3.8583961106440556, false}, {75.0, 2.5001165668839387, false},
    {50.0, 2.126442784739301, true},   {75.0, 4.3796609271639984, true},
    {25.0, 1.4817121448807353, true},
};

TEST_F(Driver, ConsistencyLimitIsExactOnEveryTarget) {
    const std::vector<char> widths = gs1::widths({105, 102, 10, 21});
    for (const LimitLine& line : limit_lines) {
        result.edges = {line.offset};
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::size_t window = i / 6;
            const double size = window < 4 && window % 2 ? line.a + 1.0 : line.a;
            result.edges.push_back(result.edges.back() + widths[i] * size);
        }
        EXPECT_EQ(line.read, read()) << "offset " << line.offset << ", a " << line.a;
    }
}

TEST_F(Driver, ConsistencyIsDecidedOnTheWindowsModuleSizes) {
    // Lines whose character windows alternate between two module sizes, with a variance of the
    // sizes within a few units in the last place of the limit: the read succeeds exactly when
    // the sizes that NormalizeBarsEan128 gives pass CheckMeanEan128ModuleWidths.
    const unsigned seed = testing::UnitTest::GetInstance()->random_seed();
    std::mt19937 rng(seed);
    int passed = 0, failed = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const gs1::Symbol symbol = gs1::random_symbol(rng, 1 + trial % 30);
        const std::vector<char> widths = gs1::widths(symbol.values);
        const std::size_t windows = (widths.size() - 7) / 6; // start and symbol characters
        // Half the spread of the sizes, d, such that the variance d² lies near 0.25 (for an odd
        // number of windows a little less: those lines lean towards passing).
        const double step = std::uniform_int_distribution<int>(-40, 40)(rng) * 0x1p-52;
        const double half = 0.5 * (1.0 + step);
        const double base = std::uniform_real_distribution<double>(1.5, 6.0)(rng);
        std::vector<double> edges{std::uniform_real_distribution<double>(-500.0, 500.0)(rng)};
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::size_t w = std::min(i / 6, windows);
            const double size = w == windows ? base : base + (w % 2 ? half : -half);
            edges.push_back(edges.back() + widths[i] * size);
        }
        const bool reversed = trial % 2 != 0;
        if (reversed) edges = backwards(edges);

        std::vector<char> modules;
        std::vector<double> sizes;
        for (std::size_t w = 0; w < windows; ++w) {
            const std::size_t first = reversed ? edges.size() - 1 - 6 * w : 6 * w;
            // The reference measures the line as it is read: in scan order, or from its end.
            std::vector<double> window;
            for (std::size_t e = 0; e <= 6; ++e)
                window.push_back(reversed ? edges[first - e] : edges[first + e]);
            sizes.push_back(NormalizeBarsEan128(window.data(), modules, 6, 11));
        }
        const bool consistent =
            CheckMeanEan128ModuleWidths(sizes.data(), static_cast<int>(sizes.size()));
        result.edges = edges;
        ASSERT_EQ(consistent, read(BK1D_CHECKSUM_IGNORE))
            << "seed " << seed << ", trial " << trial << ", step " << step;
        (consistent ? passed : failed)++;
    }
    EXPECT_GT(passed, 0);
    EXPECT_GT(failed, 0);
}

} // namespace
