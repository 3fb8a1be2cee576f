#include "gdi/GDIText.h"

#include <cstdio>

#include "gdi/GDIRectangle.h"

GDIText::GDIText(const Rect& rect, const String& value) : GDIObj(rect), text(value) {}

GDIObj* GDIText::Clone() const { return new GDIText(bounds, text); }

void GDIText::Layout(DC* dc)
{
    const TextMetrics tm = dc->GetTextMetrics();
    const int l = bounds.left, t = bounds.top;
    if (!text.IsEmpty())
        Place(l, t, l + dc->GetTextExtent(text.c_str()).cx, t + tm.height + 1);
    else
        Place(l, t, bounds.right, t + tm.height + 1);
}

void GDIText::Draw(DC* dc)
{
    dc->SetTextAlign(TextAlignLeft | TextAlignTop);
    dc->TextOut(bounds.left, bounds.top, text.c_str());
}

String ClockText(std::int32_t ms)
{
    const long hours = ms / 3600000L;
    const long minutes = (ms / 60000L) % 60;
    const long seconds = (ms / 1000L) % 60;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", hours, minutes, seconds);
    return String(buffer);
}

GDIGameWatch::GDIGameWatch() : GDIGameWatch(Rect{}) {}

GDIGameWatch::GDIGameWatch(const Rect& rect)
    : GDIObj(rect), whiteLabel(Rect{}, "Wei\xDF"), blackLabel(Rect{}, "Schwarz"),
      whiteTimeText(Rect{}, ClockText(0)), blackTimeText(Rect{}, ClockText(0))
{
    SetBuffered(true);
}

GDIObj* GDIGameWatch::Clone() const { return new GDIGameWatch(bounds); }

void GDIGameWatch::Measure(DC* dc)
{
    whiteLabel.Layout(dc);
    blackLabel.Layout(dc);
    whiteTimeText.Layout(dc);
    blackTimeText.Layout(dc);
    measured = true;
}

int GDIGameWatch::LabelWidth() const
{
    return whiteLabel.Width() > blackLabel.Width() ? whiteLabel.Width() : blackLabel.Width();
}

void GDIGameWatch::Layout(DC* dc)
{
    if (!measured) Measure(dc);
    bounds.bottom = bounds.top + whiteLabel.Height() + 11;
    bounds.right = bounds.left + 2 * LabelWidth() + whiteTimeText.Width() +
                   blackTimeText.Width() + 42;
}

void GDIGameWatch::Draw(DC* dc)
{
    const int l = bounds.left, t = bounds.top;
    dc->FillSolidRect(bounds, RGB(192, 192, 192));
    GDIInnerFrame panel(bounds);
    panel.Paint(dc);
    if (!measured) Measure(dc);
    const int labelWidth = LabelWidth();
    const int y = t + 6;
    auto placeAt = [y](GDIText& part, int x) {
        part.Place(x, y, x + part.Width(), y + part.Height());
    };
    placeAt(whiteLabel, l + 5);
    placeAt(whiteTimeText, l + labelWidth + 15);
    placeAt(blackLabel, whiteTimeText.bounds.right + 12);
    placeAt(blackTimeText, blackLabel.bounds.right + 10);
    whiteLabel.Paint(dc);
    whiteTimeText.Paint(dc);
    blackLabel.Paint(dc);
    blackTimeText.Paint(dc);
}

void GDIGameWatch::SetWhiteTime(DC* dc, std::int32_t ms)
{
    whiteTime = ms;
    whiteTimeText.SetText(ClockText(ms));
    Paint(dc, &whiteTimeText);
}

void GDIGameWatch::SetBlackTime(DC* dc, std::int32_t ms)
{
    blackTime = ms;
    blackTimeText.SetText(ClockText(ms));
    Paint(dc, &blackTimeText);
}
