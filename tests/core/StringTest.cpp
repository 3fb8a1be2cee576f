#include "core/String.h"

#include <gtest/gtest.h>

TEST(String, IntegersAreWrittenAsPlainDecimals)
{
    struct Case { std::int32_t value; const char* text; };
    const Case cases[] = {{0, "0"}, {-5, "-5"}, {2147483647, "2147483647"},
                          {-2147483647 - 1, "-2147483648"}, {120, "120"}};
    for (const Case& c : cases) EXPECT_STREQ(String(c.value).c_str(), c.text);
}

TEST(String, MidCutsWithinTheText)
{
    String two("ab");
    EXPECT_STREQ(two.Mid(0, 3).c_str(), "ab");
    EXPECT_STREQ(two.Mid(2, 1).c_str(), "");
    EXPECT_STREQ(String("abcdef").Mid(1, 4).c_str(), "bcd");
    EXPECT_STREQ(String("abc").Mid(3, 5).c_str(), "");
}

TEST(String, AppendAndConcatenateLeaveOperandsAlone)
{
    String empty;
    empty += "xyz";
    EXPECT_STREQ(empty.c_str(), "xyz");
    EXPECT_EQ(empty.Length(), 3);

    String a("ab"), b("cd");
    String c = a + b;
    String d = a + "!";
    EXPECT_STREQ(c.c_str(), "abcd");
    EXPECT_STREQ(d.c_str(), "ab!");
    EXPECT_STREQ(a.c_str(), "ab");
    EXPECT_STREQ(b.c_str(), "cd");

    a += a;  // appending itself reads the old text
    EXPECT_STREQ(a.c_str(), "abab");
    a = a;   // self-assignment keeps the text
    EXPECT_STREQ(a.c_str(), "abab");
    EXPECT_STREQ(String('x').c_str(), "x");
    EXPECT_TRUE(String().IsEmpty());
}
