#pragma once

#include <cstdint>

#include "core/String.h"
#include "gdi/GDIObj.h"

// One line of text drawn at the top-left of its bounds with the context's current font,
// colours and background mode. Layout makes it as wide as the text (an empty text keeps its
// width) and one text line plus one pixel high.
class GDIText : public GDIObj {
public:
    GDIText() = default;
    GDIText(const Rect& rect, const String& value);

    GDIObj* Clone() const override;
    void Layout(DC* dc) override;
    void Draw(DC* dc) override;

    // Replaces the text; neither marks the image dirty nor asks for layout.
    void SetText(const String& value) { text = value; }

    String text;
};

// The clock text of a time in milliseconds: "%02ld:%02ld:%02ld" of hours (not wrapped at 24),
// minutes and seconds, each truncated toward zero.
String ClockText(std::int32_t ms);

// A two-sided game clock, buffered: "Weiß" and its time, then "Schwarz" and its time, on a
// sunken panel. Nothing here advances the times; the owner sets them.
class GDIGameWatch : public GDIObj {
public:
    GDIGameWatch();
    explicit GDIGameWatch(const Rect& rect);

    GDIObj* Clone() const override;
    // Measures the four texts once in the clock's life, then sizes the clock around them
    // (without dropping the cache).
    void Layout(DC* dc) override;
    void Draw(DC* dc) override;

    // Stores the time and repaints only its text into the cache, then copies the clock to dc.
    void SetWhiteTime(DC* dc, std::int32_t ms);
    void SetBlackTime(DC* dc, std::int32_t ms);

    std::int32_t blackTime = 0;
    std::int32_t whiteTime = 0;
    GDIText whiteLabel;  // Windows-1252 text: "Weiß" ends with the byte 0xDF
    GDIText blackLabel;
    GDIText whiteTimeText;
    GDIText blackTimeText;
    bool measured = false;

private:
    void Measure(DC* dc);
    int LabelWidth() const;
};
