// Window regions: the shape outside of which a window is neither drawn nor hit.
#pragma once

#include <vector>

#include "platform/api/types.h"

namespace marvis::platform {

// A union of rectangles and rounded rectangles, in window pixels.
class Region {
 public:
  // The rounded rectangle x1, y1 .. x2, y2 (exclusive) whose corners are quarters of an ellipse
  // `ellipse_width` x `ellipse_height`, as the platform's rounded-rectangle regions are.
  static Region RoundRect(int x1, int y1, int x2, int y2, int ellipse_width, int ellipse_height);
  static Region FromRect(Rect rect);

  // This region joined with `other`.
  Region& Unite(const Region& other);

  bool Contains(Point p) const;
  Rect Bounds() const;

  // One row of spans per y in the bounds: the pixel runs [x_begin, x_end) inside the region.
  struct Span {
    int x_begin, x_end;
  };
  std::vector<std::vector<Span>> Rows(Rect within) const;

 private:
  struct Shape {
    Rect rect;
    int ellipse_width = 0;  // 0: a plain rectangle
    int ellipse_height = 0;
    bool Contains(Point p) const;
  };
  std::vector<Shape> shapes_;
};

}  // namespace marvis::platform
