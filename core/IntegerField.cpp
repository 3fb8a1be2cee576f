#include "core/IntegerField.h"

#include <limits>

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Parses the whole text; false when it is not an integer. Overlong values saturate.
bool ParseInteger(const char* text, std::int32_t& value)
{
    if (text == nullptr) return false;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    constexpr std::int64_t Limit = std::int64_t{1} << 32; // beyond either bound
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (magnitude < Limit) magnitude = magnitude * 10 + (*p - '0');
    while (IsBlank(*p)) ++p;
    if (*p != 0) return false;
    const std::int64_t v = negative ? -magnitude : magnitude;
    constexpr std::int64_t Min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t Max = std::numeric_limits<std::int32_t>::max();
    value = static_cast<std::int32_t>(v < Min ? Min : v > Max ? Max : v);
    return true;
}
} // namespace

String IntegerMessage()
{
    return "Please enter an integer.";
}

String IntegerRangeMessage(std::int32_t min, std::int32_t max)
{
    return String("Please enter an integer between ") + String(min) + " and " + String(max) + ".";
}

std::optional<String> ReadIntegerField(const char* text, std::int32_t min, std::int32_t max,
                                       std::int32_t& value)
{
    std::int32_t read = 0;
    if (!ParseInteger(text, read)) return IntegerMessage();
    if (read < min || read > max) return IntegerRangeMessage(min, max);
    value = read;
    return std::nullopt;
}

std::optional<String> ReadIntegerField(const char* text, std::int32_t& value)
{
    return ReadIntegerField(text, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max(), value);
}
