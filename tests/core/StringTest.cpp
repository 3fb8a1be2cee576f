#include "core/String.h"

#include <cstring>
#include <string>
#include <utility>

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

// Assignment writes into a small buffer in place: whatever the lengths before, the text is
// exactly the one assigned, also when it is a part of the string's own text.
TEST(String, AssignmentGivesExactlyTheNewTextWhateverCameBefore)
{
    const std::string longest(255, 'w');
    const std::string over(300, 'x');
    const char* sequence[] = {"\"Carlsen, Magnus\"", "\"So, W\"", "", "?", longest.c_str(),
                              "\"a\"", over.c_str(), "\"b\"", longest.c_str(), "\"Kasparov\""};
    String s;
    for (const char* text : sequence) {
        s = text;
        EXPECT_STREQ(s.c_str(), text);
        EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(text)));
        String copy;
        copy = s;
        EXPECT_STREQ(copy.c_str(), text);
    }

    String part("abcdef");
    part = part.c_str() + 2;  // overlaps the old text
    EXPECT_STREQ(part.c_str(), "cdef");

    // A moved string takes its buffer along; both sides then assign as usual.
    String a(longest.c_str()), b("x");
    b = std::move(a);
    a = "\"12\"";
    b = "\"3\"";
    EXPECT_STREQ(a.c_str(), "\"12\"");
    EXPECT_STREQ(b.c_str(), "\"3\"");
    String c(std::move(b));
    b = longest.c_str();
    EXPECT_STREQ(b.c_str(), longest.c_str());
    EXPECT_STREQ(c.c_str(), "\"3\"");
}
