#pragma once

#include <cstdint>
#include <optional>

#include "core/String.h"

// How a number typed into a field (a dialog's edit, a command's NAME=VALUE) is read, and the
// words that refuse it. Both front ends read their numbers here, so they accept the same texts
// and say the same sentences.
//
// A text is an integer when it is blanks (spaces or tabs), an optional sign, at least one
// decimal digit and blanks again, with nothing else. A value beyond the 32-bit range is taken
// as the nearest 32-bit bound, so that a range check then names the field's bounds.

// Returns "Please enter an integer." when text is not an integer, "Please enter an integer
// between MIN and MAX." when it lies outside [min, max]; std::nullopt (and value set) when the
// text is accepted. value is unchanged when the text is refused.
[[nodiscard]] std::optional<String> ReadIntegerField(const char* text, std::int32_t min,
                                                     std::int32_t max, std::int32_t& value);
// The same without a range.
[[nodiscard]] std::optional<String> ReadIntegerField(const char* text, std::int32_t& value);

// "Please enter an integer."
String IntegerMessage();
// "Please enter an integer between MIN and MAX."
String IntegerRangeMessage(std::int32_t min, std::int32_t max);
