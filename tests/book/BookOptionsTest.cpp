/*
 * Checks how book options are looked up and set from text. A lookup by name or by member pointer
 * yields a table entry, and SetBookOption writes the parsed number through that entry's member
 * pointer. Its result is empty on success and holds the message to show on refusal. Each test
 * builds its own BookOptions, so the tests can run in any order.
 */
#include "book/BookOptions.h"

#include <string>

#include <gtest/gtest.h>

// The ranges are those of the Book options dialog: 1..1000 for both minimum game counts,
// -10..10 for the PGN weights, -10000..10000 for the engine's, 0..100 for both percentages.
TEST(BookOptions, EveryOptionTakesItsBoundsAndRefusesOneBeyond)
{
    struct RangeCase {
        const char* name;
        int min, max;
    };
    const RangeCase cases[] = {
        {"pgnWin", -10, 10},           {"pgnLoss", -10, 10},         {"pgnDraw", -10, 10},
        {"pgnMinGames", 1, 1000},      {"engineWin", -10000, 10000}, {"engineLoss", -10000, 10000},
        {"engineDraw", -10000, 10000}, {"engineMinGames", 1, 1000},  {"relevance", 0, 100},
        {"minRelWeight", 0, 100},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BookOptionField* field = FindBookOption(c.name);
        // Stops the test here on a failed lookup, because the entry is dereferenced below.
        ASSERT_NE(field, nullptr);
        // Compares addresses: both lookups must lead to the same table entry, not to an equal
        // copy.
        EXPECT_EQ(FindBookOption(field->field), field);
        const std::string message = "Please enter an integer between " + std::to_string(c.min) +
                                    " and " + std::to_string(c.max) + ".";
        for (int bound : {c.min, c.max}) {
            BookOptions options;
            EXPECT_FALSE(SetBookOption(options, *field, std::to_string(bound).c_str()));
            EXPECT_EQ(options.*field->field, bound);
        }
        // For relevance these are -1 and 101, the nearest integers outside 0..100.
        for (int beyond : {c.min - 1, c.max + 1}) {
            BookOptions options;
            const auto refused = SetBookOption(options, *field, std::to_string(beyond).c_str());
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(std::string(refused->c_str()), message);
            EXPECT_EQ(options, BookOptions{});
        }
    }
}

TEST(BookOptions, TablesListEachMemberOnceAndUnknownNamesAreNotFound)
{
    BookOptions marked;
    int seen = 0;
    for (const BookOptionField& f : BookOptionFields) {
        // Writes through the member pointer directly, so the range check of SetBookOption doesn't
        // apply to these large values. The numbers follow table order: the first entry gets 12345,
        // the tenth 12354, so reordering the table breaks the expectations below.
        marked.*f.field = 12345 + seen;
        ++seen;
    }
    // Every member got its own value, so no member was listed twice or left out.
    EXPECT_EQ(marked.pgnWin, 12345);
    EXPECT_EQ(marked.pgnLoss, 12346);
    EXPECT_EQ(marked.pgnDraw, 12347);
    EXPECT_EQ(marked.pgnMinGames, 12348);
    EXPECT_EQ(marked.engineWin, 12349);
    EXPECT_EQ(marked.engineLoss, 12350);
    EXPECT_EQ(marked.engineDraw, 12351);
    EXPECT_EQ(marked.engineMinGames, 12352);
    EXPECT_EQ(marked.relevance, 12353);
    EXPECT_EQ(marked.minRelWeight, 12354);
    // Names are matched with case, so a capital P is enough to miss pgnWin.
    EXPECT_EQ(FindBookOption("PgnWin"), nullptr);
    EXPECT_EQ(FindBookOption(""), nullptr);
}

TEST(BookOptions, TextThatIsNoIntegerIsRefusedAndChangesNothing)
{
    BookOptions options;
    const auto refused = SetBookOption(options, *FindBookOption("pgnWin"), "");
    ASSERT_TRUE(refused.has_value());
    // This message names no bounds, unlike the one for a number out of range.
    EXPECT_EQ(std::string(refused->c_str()), "Please enter an integer.");
    EXPECT_EQ(options, BookOptions{});
}
