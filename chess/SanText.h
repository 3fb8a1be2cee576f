#pragma once

#include <string>

#include "chess/Position.h"

// SAN text of a legal move of the position, as PGN writes it and the SAN reader reads it
// back: "Nf3", "exd5", "Rae1", "N5xd4", "e8=Q", "O-O", "O-O-O", with "+" after a check and
// "#" after a mate. The file or rank of the from-square is added only when another piece of
// the same kind can make a legal move to the same square (file first, then rank, then
// both). The move must be one of the legal moves of position (Position::IsLegalMove).
std::string SanText(const Position& position, int move);
