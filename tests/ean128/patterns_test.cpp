// The shared Code 128 pattern table against rows written out independently.  That every row
// is distinct and covers its modules is checked where the table stands (code128.h).
#include "code128.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Row {
    int value;
    std::vector<int> widths;
};

// Start characters, FNC1, SHIFT, the code switches, the stop and a few data values.
const Row literal_rows[] = {
    {0, {2, 1, 2, 2, 2, 2}},   {1, {2, 2, 2, 1, 2, 2}},   {17, {1, 2, 3, 2, 2, 1}},
    {98, {4, 1, 1, 3, 1, 1}},  {99, {1, 1, 3, 1, 4, 1}},  {100, {1, 1, 4, 1, 3, 1}},
    {101, {3, 1, 1, 1, 4, 1}}, {102, {4, 1, 1, 1, 3, 1}}, {103, {2, 1, 1, 4, 1, 2}},
    {104, {2, 1, 1, 2, 1, 4}}, {105, {2, 1, 1, 2, 3, 2}}, {106, {2, 3, 3, 1, 1, 1, 2}},
};

TEST(PatternTable, MatchesTheLiteralRows) {
    for (const Row& row : literal_rows) {
        SCOPED_TRACE(row.value);
        ASSERT_EQ(static_cast<int>(row.widths.size()), code128::element_count(row.value));
        for (std::size_t e = 0; e < row.widths.size(); ++e)
            EXPECT_EQ(row.widths[e], code128::patterns[row.value][e]) << "element " << e;
    }
}

} // namespace
