/*
 * Keeps a region as a list of shapes that Unite only appends to, and answers each query from them:
 * Contains asks whether any shape holds the point, Bounds joins the shape rectangles, and Rows
 * scans a rectangle into runs of contained pixels.
 */
#include "platform/api/region.h"

#include <algorithm>

namespace marvis::platform {

// Negative ellipse sizes clamp to 0, a plain rectangle.
Region Region::RoundRect(int x1, int y1, int x2, int y2, int ellipse_width, int ellipse_height) {
  Region region;
  region.shapes_.push_back(
      {Rect{x1, y1, x2, y2}, std::max(ellipse_width, 0), std::max(ellipse_height, 0)});
  return region;
}

Region Region::FromRect(Rect rect) {
  Region region;
  region.shapes_.push_back({rect, 0, 0});
  return region;
}

Region& Region::Unite(const Region& other) {
  shapes_.insert(shapes_.end(), other.shapes_.begin(), other.shapes_.end());
  return *this;
}

bool Region::Shape::Contains(Point p) const {
  if (!rect.Contains(p)) return false;
  // An ellipse larger than the rectangle is cut to its size; below 2 pixels in either axis the
  // corners stay square.
  int ew = std::min(ellipse_width, rect.Width());
  int eh = std::min(ellipse_height, rect.Height());
  if (ew < 2 || eh < 2) return true;
  // Distance into the nearest corner box; inside the box the point must lie in the ellipse
  // quarter. Pixel centres are tested, so a 9 x 9 ellipse cuts a few pixels off each corner.
  double rx = ew / 2.0, ry = eh / 2.0;
  double cx, cy;
  double px = p.x + 0.5, py = p.y + 0.5;
  if (px < rect.left + rx)
    cx = rect.left + rx;
  else if (px > rect.right - rx)
    cx = rect.right - rx;
  else
    return true;
  if (py < rect.top + ry)
    cy = rect.top + ry;
  else if (py > rect.bottom - ry)
    cy = rect.bottom - ry;
  else
    return true;
  // For a 10 x 10 rect at 0,0 with a 4 x 4 ellipse, pixel 0,0 has centre 0.5,0.5 and corner centre
  // 2,2, so dx = dy = -0.75 and the sum 1.125 exceeds 1: that pixel is cut.
  double dx = (px - cx) / rx, dy = (py - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

bool Region::Contains(Point p) const {
  return std::any_of(shapes_.begin(), shapes_.end(), [&](const Shape& s) { return s.Contains(p); });
}

Rect Region::Bounds() const {
  if (shapes_.empty()) return {};
  Rect bounds = shapes_.front().rect;
  for (const Shape& s : shapes_) {
    bounds.left = std::min(bounds.left, s.rect.left);
    bounds.top = std::min(bounds.top, s.rect.top);
    bounds.right = std::max(bounds.right, s.rect.right);
    bounds.bottom = std::max(bounds.bottom, s.rect.bottom);
  }
  return bounds;
}

std::vector<std::vector<Region::Span>> Region::Rows(Rect within) const {
  std::vector<std::vector<Span>> rows(static_cast<size_t>(std::max(within.Height(), 0)));
  for (int y = within.top; y < within.bottom; ++y) {
    auto& row = rows[static_cast<size_t>(y - within.top)];
    int start = -1;
    // Running one step past the right edge, where inside is forced false, closes a run that
    // reaches that edge.
    for (int x = within.left; x <= within.right; ++x) {
      bool inside = x < within.right && Contains({x, y});
      if (inside && start < 0) start = x;
      if (!inside && start >= 0) {
        row.push_back({start, x});
        start = -1;
      }
    }
  }
  return rows;
}

}  // namespace marvis::platform
