// What the player sees of each page where the overlays lie over each other, for the page texts
// written for a test that drives the program from outside (bzweb::SetPageSight): which parts of a
// page's pixels hide what is drawn under them, and which parts of a page the pages drawn after it hide.
#pragma once

#include "ui/engine/web_client.h"
#include "ui/html_render_handler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The side of the square cells in which pixels are judged together.
inline constexpr int kOpaqueCell = 8;

// The cells of width x height BGRA pixels (straight alpha, top row first) in which every pixel is at
// least half opaque, so that what lies under them does not show: rectangles in page pixels, top-left
// origin, the cells of a row joined, and rows of the same cells joined.
std::vector<bzweb::Rect> opaqueParts(const uint8_t* bgra, int width, int height);

// A page as the frame draws it: its rectangle in the window and the opaque parts of its pixels.
struct DrawnPage {
    OverlayRect rect;
    std::vector<bzweb::Rect> opaque;
};

// What the player sees of the page drawn at `index` of the pages drawn in this order (each over the
// ones before it): the parts of it that the opaque parts of the later ones hide, and nothing at all
// when they hide every cell of it.
bzweb::PageSight pageSightIn(const std::vector<DrawnPage>& order, std::size_t index);
