/*
 * Turns a page's BGRA pixels into rectangles of opaque cells and, from the rectangles of the pages
 * drawn later, works out what of a page is covered. opaqueParts scans the pixels one band of
 * kOpaqueCell rows at a time. It merges runs of opaque cells within a band and extends a rectangle
 * downwards while the next band has a run with the same left edge and width. pageSightIn moves the
 * later pages' rectangles into the page's top-left coordinates, clips them, then samples one point
 * per cell.
 */
#include "ui/page_sight.h"

#include <algorithm>
#include <map>
#include <utility>

std::vector<bzweb::Rect> opaqueParts(const uint8_t* bgra, int width, int height) {
    std::vector<bzweb::Rect> parts;
    if (bgra == nullptr || width <= 0 || height <= 0) return parts;
    // Example: width 20 gives 3 columns; a run over columns 1 and 2 starts at x 8 and is clamped
    // to 20 - 8 = 12 wide.
    const int columns = (width + kOpaqueCell - 1) / kOpaqueCell;
    std::vector<uint8_t> opaque(size_t(columns), 1);
    // The parts still open below the last row, by their left edge and width.
    std::map<std::pair<int, int>, size_t> open;
    for (int top = 0; top < height; top += kOpaqueCell) {
        const int bottom = std::min(top + kOpaqueCell, height);
        std::fill(opaque.begin(), opaque.end(), 1);
        for (int y = top; y < bottom; ++y) {
            const uint8_t* row = bgra + size_t(y) * size_t(width) * 4;
            for (int x = 0; x < width; ++x) {
                // A single pixel below alpha 128 makes its whole cell transparent for this band.
                if (row[size_t(x) * 4 + 3] < 128) opaque[size_t(x / kOpaqueCell)] = 0;
            }
        }
        std::map<std::pair<int, int>, size_t> next;
        for (int c = 0; c < columns;) {
            if (!opaque[size_t(c)]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < columns && opaque[size_t(end)]) ++end;
            const int x = c * kOpaqueCell;
            const int w = std::min(end * kOpaqueCell, width) - x;
            // Only a run with exactly the same left edge and width continues a rectangle. open
            // then keeps only this band's runs.
            const auto above = open.find({x, w});
            if (above != open.end()) {
                parts[above->second].height = bottom - parts[above->second].y;
                next[{x, w}] = above->second;
            } else {
                next[{x, w}] = parts.size();
                parts.push_back({x, top, w, bottom - top});
            }
            c = end;
        }
        open = std::move(next);
    }
    return parts;
}

bzweb::PageSight pageSightIn(const std::vector<DrawnPage>& order, std::size_t index) {
    bzweb::PageSight sight;
    if (index >= order.size()) return sight;
    const OverlayRect& page = order[index].rect;
    // Overlay rectangles count from the window's bottom edge, page pixels from the page's top.
    const int pageTop = page.y + page.height;
    for (std::size_t i = index + 1; i < order.size(); ++i) {
        const int dx = order[i].rect.x - page.x;
        // Example: a page at y 0 with height 647 and a later page at y 100 with height 300 have
        // tops 647 and 400, so dy is 247 and the later page's row 0 lands on page row 247.
        const int dy = pageTop - (order[i].rect.y + order[i].rect.height);
        for (const bzweb::Rect& part : order[i].opaque) {
            const int left = std::max(part.x + dx, 0), top = std::max(part.y + dy, 0);
            const int right = std::min(part.x + dx + part.width, page.width);
            const int bottom = std::min(part.y + dy + part.height, page.height);
            if (right > left && bottom > top) sight.hidden.push_back({left, top, right - left, bottom - top});
        }
    }
    if (sight.hidden.empty()) return sight;
    const auto hidden = [&sight](int x, int y) {
        return std::any_of(sight.hidden.begin(), sight.hidden.end(), [x, y](const bzweb::Rect& r) {
            return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        });
    };
    // The page is unseen only when every cell centre lies in a hidden rectangle; the first visible
    // centre returns it as seen.
    for (int y = kOpaqueCell / 2; y < page.height; y += kOpaqueCell) {
        for (int x = kOpaqueCell / 2; x < page.width; x += kOpaqueCell) {
            if (!hidden(x, y)) return sight;
        }
    }
    sight.seen = false;
    return sight;
}
