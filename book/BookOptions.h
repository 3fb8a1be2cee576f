#pragma once

#include <cstdint>
#include <optional>

#include "core/String.h"

// The ten weight settings, in book-file order.
struct BookOptions {
    std::int32_t pgnWin = 3;
    std::int32_t pgnLoss = -1;
    std::int32_t pgnDraw = 1;
    std::int32_t pgnMinGames = 1;
    std::int32_t engineWin = 1;
    std::int32_t engineLoss = -1;
    std::int32_t engineDraw = 0;
    std::int32_t engineMinGames = 5;
    std::int32_t relevance = 0;
    std::int32_t minRelWeight = 0;

    bool operator==(const BookOptions&) const = default;
};

// One option with the values a user may give it. The Book options dialog and the options
// command accept exactly these ranges.
struct BookOptionField {
    const char* name; // the member's name, as the command line spells it
    std::int32_t BookOptions::*field;
    std::int32_t min;
    std::int32_t max;
};

// The ten options in book-file order.
inline constexpr int BookOptionCount = 10;
extern const BookOptionField BookOptionFields[BookOptionCount];

// The field of the member, or of the name; nullptr when there is none.
const BookOptionField* FindBookOption(std::int32_t BookOptions::*field);
const BookOptionField* FindBookOption(const char* name);

// Reads text as the new value of the option (see core/IntegerField.h). Returns the message
// that refuses the text, or std::nullopt when the option has been set.
[[nodiscard]] std::optional<String> SetBookOption(BookOptions& options,
                                                  const BookOptionField& field, const char* text);
