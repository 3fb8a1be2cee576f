/*
 * Keeps one table that ties each weight setting's name to its struct member and permitted range,
 * so a lookup by member or by name yields the entry that the setter then uses to parse text into a
 * BookOptions.
 */
#include "book/BookOptions.h"

#include <cstring>

#include "core/IntegerField.h"

// Too few rows would still compile, leaving a null name for strcmp to read.
const BookOptionField BookOptionFields[BookOptionCount] = {
    {"pgnWin", &BookOptions::pgnWin, -10, 10},
    {"pgnLoss", &BookOptions::pgnLoss, -10, 10},
    {"pgnDraw", &BookOptions::pgnDraw, -10, 10},
    {"pgnMinGames", &BookOptions::pgnMinGames, 1, 1000},
    {"engineWin", &BookOptions::engineWin, -10000, 10000},
    {"engineLoss", &BookOptions::engineLoss, -10000, 10000},
    {"engineDraw", &BookOptions::engineDraw, -10000, 10000},
    {"engineMinGames", &BookOptions::engineMinGames, 1, 1000},
    {"relevance", &BookOptions::relevance, 0, 100},
    {"minRelWeight", &BookOptions::minRelWeight, 0, 100},
};

const BookOptionField* FindBookOption(std::int32_t BookOptions::*field)
{
    for (const BookOptionField& f : BookOptionFields)
        if (f.field == field) return &f;
    return nullptr;
}

// The match is exact and case-sensitive: "pgnwin" finds nothing.
const BookOptionField* FindBookOption(const char* name)
{
    for (const BookOptionField& f : BookOptionFields)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

std::optional<String> SetBookOption(BookOptions& options, const BookOptionField& field,
                                    const char* text)
{
    // Member access binds tighter than .*, so this is options.*(field.field), the chosen member
    // itself.
    return ReadIntegerField(text, field.min, field.max, options.*field.field);
}
