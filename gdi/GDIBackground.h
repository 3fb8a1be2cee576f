#pragma once

#include <vector>

#include "gdi/GDIObj.h"

// Keeps track of the part of its rectangle that other objects do not cover, as a list of
// rectangles, and fills only those. It alternates between recording (after ResetRegion,
// which every SetBounds performs) and spent (after Draw, when exclusions are ignored).
//
// A list holds the key (the bounds it was made for) at entry 0 and the uncovered rectangles
// at entries 1 to rectCount - 1, with inclusive coordinates (right and bottom inside). Ten
// lists are kept, so up to ten different rectangles keep their lists between size changes.
class GDIBackground : public GDIObj {
public:
    explicit GDIBackground(Color fill);
    GDIBackground(const Rect& rect, Color fill);

    GDIObj* Clone() const override;
    void SetBounds(int left, int top, int right, int bottom) override;
    // Fills each uncovered rectangle (l, t, r, b) over (l - 1, t - 1, r + 1, b + 1) and stops
    // recording.
    void Draw(DC* dc) override;

    void ResetRegion();
    void AddRect(int left, int top, int right, int bottom);
    // Takes r out of the uncovered rectangles that meet it (touching edges count); ignored
    // unless recording.
    void Exclude(const Rect& r);

    // The uncovered rectangles of the current list, in list order.
    std::vector<Rect> Uncovered() const;

    static constexpr int ListCount = 10;
    std::vector<Rect> lists[ListCount];
    int nextList = 0;
    int currentList = 0;
    int rectCount = 0;
    bool active = false;
    Color color;
};
