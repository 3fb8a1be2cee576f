#pragma once

// The one exception type of the model: the SAN reader, the king test and the PGN parser
// raise it, and its only payload is the message text (always a string literal).
struct TextError {
    explicit TextError(const char* message) : text(message) {}
    const char* text;
};
