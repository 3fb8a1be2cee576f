#pragma once

#include <vector>

#include "gdi/DC.h"

// A drawing context with its own bitmap, filled with one colour: the screen of a test.
struct Surface {
    Bitmap pixels;
    DC dc;

    Surface(int w, int h, Color fill = RGB(255, 255, 255))
    {
        (void)pixels.Create(w, h);
        dc.SelectObject(&pixels);
        dc.FillSolidRect(Rect{0, 0, w, h}, fill);
        dc.SetBkColor(RGB(255, 255, 255));
    }
    Color At(int x, int y) const { return pixels.Pixel(x, y); }
    std::vector<Color> Copy() const
    {
        std::vector<Color> out;
        for (int y = 0; y < pixels.Height(); ++y)
            out.insert(out.end(), pixels.Row(y), pixels.Row(y) + pixels.Width());
        return out;
    }
    // Coordinates of every pixel with the colour, row by row.
    std::vector<Point> PixelsOf(Color c) const
    {
        std::vector<Point> out;
        for (int y = 0; y < pixels.Height(); ++y)
            for (int x = 0; x < pixels.Width(); ++x)
                if (At(x, y) == c) out.push_back(Point{x, y});
        return out;
    }
};
