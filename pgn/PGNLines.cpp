#include "pgn/PGNLines.h"

#include <cstring>

#include "chess/Move.h"

void PGNLines::DropOpenGame()
{
    if (!m_open) return;
    m_line += " DROPPED";
    Emit();
}

void PGNLines::Emit()
{
    m_open = false;
    if (output) output(m_line);
}

void PGNLines::StartGame()
{
    DropOpenGame();
    PGNParser::StartGame();
    m_open = true;
    m_line = std::to_string(games.load(std::memory_order_relaxed));
}

bool PGNLines::AcceptGame(int gamePlies)
{
    m_line += ' ';
    m_line += std::to_string(result);
    char text[16];
    for (int i = 0; i < gamePlies; ++i) {
        int n = MoveTextTo(moves.At(i), text);
        m_line += ' ';
        m_line.append(text, static_cast<std::size_t>(n));
    }
    Emit();
    return false;
}

void PGNLines::ReportError(const String& report)
{
    const char* text = report.c_str();
    const char* end = std::strstr(text, "\r\n");
    m_line += " ERROR ";
    m_line.append(text, end ? static_cast<std::size_t>(end - text) : std::strlen(text));
    Emit();
}

void PGNLines::EndParse()
{
    DropOpenGame();
}
