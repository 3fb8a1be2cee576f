#include "gdi/GDIBackground.h"

#include <algorithm>

GDIBackground::GDIBackground(Color fill) : color(fill) {}

GDIBackground::GDIBackground(const Rect& rect, Color fill) : GDIObj(rect), color(fill) {}

GDIObj* GDIBackground::Clone() const { return new GDIBackground(bounds, color); }

void GDIBackground::SetBounds(int left, int top, int right, int bottom)
{
    GDIObj::SetBounds(left, top, right, bottom);
    ResetRegion();
}

void GDIBackground::ResetRegion()
{
    active = true;
    rectCount = 2;
    int found = -1;
    for (int i = 0; i < ListCount; ++i) {
        if (!lists[i].empty() && lists[i][0] == bounds) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        found = nextList;
        lists[found].assign(20, Rect{});
        nextList = (nextList + 1) % ListCount;
    }
    currentList = found;
    lists[currentList][0] = bounds;
    lists[currentList][1] = bounds;
}

void GDIBackground::AddRect(int left, int top, int right, int bottom)
{
    std::vector<Rect>& list = lists[currentList];
    if (rectCount >= static_cast<int>(list.size()))
        list.resize(static_cast<std::size_t>(rectCount) + 1);
    list[static_cast<std::size_t>(rectCount)] = Rect{left, top, right, bottom};
    ++rectCount;
}

void GDIBackground::Exclude(const Rect& r)
{
    if (!active || rectCount <= 1) return;
    std::vector<Rect>& list = lists[currentList];
    // Entries present when the call starts are examined once each; what is appended during
    // the call is not. The flags follow the entries as removals move the last one forward.
    std::vector<bool> pending(list.size(), false);
    for (int i = 1; i < rectCount; ++i) pending[static_cast<std::size_t>(i)] = true;
    int i = 1;
    while (i < rectCount) {
        if (!pending[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        pending[static_cast<std::size_t>(i)] = false;
        const Rect e = list[static_cast<std::size_t>(i)];
        const bool meets = r.left <= e.right && r.right >= e.left && r.top <= e.bottom &&
                           r.bottom >= e.top;
        if (!meets) {
            ++i;
            continue;
        }
        auto append = [this, &list, &pending](int l, int t, int rr, int b) {
            AddRect(l, t, rr, b);
            if (pending.size() < list.size()) pending.resize(list.size(), false);
            pending[static_cast<std::size_t>(rectCount - 1)] = false;
        };
        if (r.top > e.top) append(e.left, e.top, e.right, r.top - 1);
        if (r.bottom < e.bottom) append(e.left, r.bottom + 1, e.right, e.bottom);
        if (r.left > e.left)
            append(e.left, std::max(e.top, r.top), r.left - 1, std::min(e.bottom, r.bottom));
        if (r.right < e.right)
            append(r.right + 1, std::max(e.top, r.top), e.right, std::min(e.bottom, r.bottom));
        // Remove e: the last entry moves into its place (and is looked at there if it is an
        // entry still to examine).
        const int last = rectCount - 1;
        list[static_cast<std::size_t>(i)] = list[static_cast<std::size_t>(last)];
        pending[static_cast<std::size_t>(i)] = pending[static_cast<std::size_t>(last)];
        pending[static_cast<std::size_t>(last)] = false;
        --rectCount;
    }
}

std::vector<Rect> GDIBackground::Uncovered() const
{
    const std::vector<Rect>& list = lists[currentList];
    if (rectCount <= 1 || list.empty()) return {};
    return std::vector<Rect>(list.begin() + 1, list.begin() + rectCount);
}

void GDIBackground::Draw(DC* dc)
{
    active = false;
    for (const Rect& e : Uncovered())
        dc->FillSolidRect(Rect{e.left - 1, e.top - 1, e.right + 1, e.bottom + 1}, color);
}
