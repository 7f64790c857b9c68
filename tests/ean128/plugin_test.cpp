// The factory pair, the version and the candidate record's copy rules.
#include "bk1d_ean128.h"
#include "support/gs1_encoder.h"

#include <gtest/gtest.h>

#include <exception>

#include "kw_version.h"

namespace {

// Creates decoders through the factory, uses them through the interface and hands each back to the
// matching delete function with interface id 0. Two live objects must give the same result for the
// same edges, and an unknown id must throw on creation and on deletion. The last test leaves the
// factory aside and checks the default values and copies of the candidate record.
TEST(Plugin, FactoryMakesDistinctObjectsThatReadAlike) {
    decoder_1d_interface* first = new_server_interface(0);
    decoder_1d_interface* second = new_server_interface(0);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(first, second);
    EXPECT_NE(nullptr, dynamic_cast<bk1d_ean128*>(first));
    std::mt19937 rng(5);
    const std::vector<double> edges =
        gs1::edges(gs1::widths(gs1::with_check({104, 102, 40, 41})), 2.0, 0.0, 0.1, rng);
    bk1d_result a, b;
    a.edges = b.edges = edges;
    EXPECT_TRUE(first->decode(a, BK1D_CHECKSUM_VERIFY_STRIP, nullptr, 0, nullptr));
    EXPECT_TRUE(second->decode(b, BK1D_CHECKSUM_VERIFY_STRIP, nullptr, 0, nullptr));
    EXPECT_EQ("HI", a.candidates["ean128"].text);
    EXPECT_EQ(a.candidates["ean128"].text, b.candidates["ean128"].text);
    EXPECT_EQ(a.candidates["ean128"].modules, b.candidates["ean128"].modules);
    delete_server_interface(0, first);
    delete_server_interface(0, second);
}

TEST(Plugin, OtherInterfaceIdsThrow) {
    EXPECT_THROW(new_server_interface(1), std::exception);
    EXPECT_THROW(new_server_interface(-1), std::exception);
    decoder_1d_interface* decoder = new_server_interface(0);
    // A refused deletion must leave the object untouched. It still belongs to the caller, who has
    // to delete it again with id 0.
    EXPECT_THROW(delete_server_interface(7, decoder), std::exception);
    EXPECT_EQ(KW_VERSION, decoder->getversion()); // still alive
    delete_server_interface(0, decoder);
    // Deleting a null pointer with the right id must be accepted without throwing.
    delete_server_interface(0, nullptr);
}

TEST(Plugin, VersionOfEveryObject) {
    for (int i = 0; i < 3; ++i) {
        decoder_1d_interface* decoder = new_server_interface(0);
        EXPECT_EQ(KW_VERSION, decoder->getversion());
        delete_server_interface(0, decoder);
    }
}

TEST(CandidateResult, DefaultsAndCopies) {
    // A const object without an initialiser compiles only if the type's constructor or member
    // initialisers give its fields their values.
    const bk1d_candidate_result fresh;
    EXPECT_EQ("", fresh.text);
    EXPECT_EQ("", fresh.check_text);
    EXPECT_EQ(1.0, fresh.score);
    EXPECT_EQ(0.0, fresh.decode_time);
    EXPECT_TRUE(fresh.modules.empty());
    EXPECT_FALSE(fresh.reversed);

    // Each field gets a value different from its default, so a copy that missed one would show.
    bk1d_candidate_result source;
    source.text = "0101234567890128";
    source.check_text = "28";
    source.score = 0.5;
    source.decode_time = 123.0;
    source.modules = {2, 1, 1, 2, 3, 2};
    source.reversed = true;
    // Captures source by reference and compares field by field; a field added to the record has to
    // be added here too, or its copying goes unchecked.
    const auto same = [&](const bk1d_candidate_result& c) {
        return c.text == source.text && c.check_text == source.check_text &&
               c.score == source.score && c.decode_time == source.decode_time &&
               c.modules == source.modules && c.reversed == source.reversed;
    };
    const bk1d_candidate_result constructed(source);
    EXPECT_TRUE(same(constructed));
    bk1d_candidate_result assigned;
    assigned = source;
    EXPECT_TRUE(same(assigned));
    bk1d_candidate_result& alias = source;
    source = alias;
    EXPECT_TRUE(same(source));
}

} // namespace
