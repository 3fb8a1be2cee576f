#pragma once

#include <cstdint>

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
};
