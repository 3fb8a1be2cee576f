#include "core/IntegerField.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

TEST(IntegerField, ReadsIntegersAndRefusesOtherTextWithItsMessage)
{
    struct FieldCase {
        const char* name;
        const char* text;
        std::int32_t min, max;
        const char* message; // nullptr: accepted
        std::int32_t value;  // the value after the read (7 = unchanged)
    };
    constexpr std::int32_t Lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Hi = std::numeric_limits<std::int32_t>::max();
    const FieldCase cases[] = {
        {"plain", "42", 1, 1000, nullptr, 42},
        {"lower bound", "1", 1, 1000, nullptr, 1},
        {"upper bound", "1000", 1, 1000, nullptr, 1000},
        {"negative", "-10", -10, 10, nullptr, -10},
        {"plus sign", "+3", -10, 10, nullptr, 3},
        {"blanks around", " \t5 ", 0, 100, nullptr, 5},
        {"leading zeros", "007", 0, 100, nullptr, 7},
        {"below", "0", 1, 1000, "Please enter an integer between 1 and 1000.", 7},
        {"above", "101", 0, 100, "Please enter an integer between 0 and 100.", 7},
        {"negative bounds", "-11", -10, 10, "Please enter an integer between -10 and 10.", 7},
        {"empty", "", 0, 100, "Please enter an integer.", 7},
        {"blanks only", "  ", 0, 100, "Please enter an integer.", 7},
        {"sign only", "-", 0, 100, "Please enter an integer.", 7},
        {"letters", "abc", 0, 100, "Please enter an integer.", 7},
        {"trailing letters", "12a", 0, 100, "Please enter an integer.", 7},
        {"inner blank", "1 2", 0, 100, "Please enter an integer.", 7},
        {"decimal point", "1.5", 0, 100, "Please enter an integer.", 7},
        {"too large for 32 bits meets the range", "99999999999999999999", 0, 500,
         "Please enter an integer between 0 and 500.", 7},
        {"too large saturates without range", "99999999999", Lo, Hi, nullptr, Hi},
        {"too small saturates without range", "-99999999999", Lo, Hi, nullptr, Lo},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t value = 7;
        const auto refused = ReadIntegerField(c.text, c.min, c.max, value);
        if (c.message == nullptr) {
            EXPECT_FALSE(refused.has_value()) << refused->c_str();
        } else {
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(std::string(refused->c_str()), c.message);
        }
        EXPECT_EQ(value, c.value);
    }
}

TEST(IntegerField, WithoutRangeRefusesOnlyNonIntegers)
{
    std::int32_t value = 0;
    EXPECT_FALSE(ReadIntegerField("-2147483648", value).has_value());
    EXPECT_EQ(value, std::numeric_limits<std::int32_t>::min());
    const auto refused = ReadIntegerField("x1", value);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(std::string(refused->c_str()), "Please enter an integer.");
}
