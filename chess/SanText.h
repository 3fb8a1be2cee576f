#pragma once

#include <string>

#include "chess/Position.h"
#include "core/String.h"

// SAN text of a legal move of the position, as PGN writes it and the SAN reader reads it
// back: "Nf3", "exd5", "Rae1", "N5xd4", "e8=Q", "O-O", "O-O-O", with "+" after a check and
// "#" after a mate. The file or rank of the from-square is added only when another piece of
// the same kind can make a legal move to the same square (file first, then rank, then
// both). The move must be one of the legal moves of position (Position::IsLegalMove).
std::string SanText(const Position& position, int move);

// Reads san as a move of position (Position::ReadSAN) for a caller that reports rather than
// raises. Returns false with error set to "<san>: <the SAN reader's message>" when the text
// is refused.
[[nodiscard]] bool ReadSanMove(const Position& position, const std::string& san, int& move,
                               String& error);
