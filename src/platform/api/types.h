// Value types of the platform layer: handles, points, rectangles, input state, pixels.
//
// Texts that a user reads (captions, edit box texts, dialog texts) cross the platform layer in
// the program's code page (GBK); addresses and file paths cross it in UTF-8. Backends convert
// at their own edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marvis::platform {

// Identifies a window for messages and queries. Never reused within a run; 0 is no window.
using WindowHandle = uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static Rect FromSize(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
  }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool Empty() const { return right <= left || bottom <= top; }
  // What both cover; all zero when they do not meet.
  Rect Intersect(const Rect& o) const {
    const Rect r{left > o.left ? left : o.left, top > o.top ? top : o.top,
                 right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
    return r.Empty() ? Rect{} : r;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class MouseButton { Left, Right, Middle };

// Keyboard modifiers and mouse buttons held during an event.
using ShiftState = uint32_t;
inline constexpr ShiftState kShiftKey = 1 << 0;
inline constexpr ShiftState kCtrlKey = 1 << 1;
inline constexpr ShiftState kAltKey = 1 << 2;
inline constexpr ShiftState kLeftButton = 1 << 3;
inline constexpr ShiftState kRightButton = 1 << 4;
inline constexpr ShiftState kMiddleButton = 1 << 5;

// Virtual key codes the program looks at; the values are those of the platform the program was
// written for, so key handlers compare against the same numbers.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;
inline constexpr int kKeyDelete = 46;

// 32-bit ARGB pixels, rows from the top, `stride` pixels apart. Borrowed: the owner keeps the
// memory alive while the view is used.
struct PixelView {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;

  uint32_t* Row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
};

// An owned ARGB image.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  Image() = default;
  Image(int w, int h, uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  PixelView View() { return {pixels.data(), width, height, width}; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What automation and tests can learn about one control drawn inside a window.
struct ControlInfo {
  std::string name;  // GBK
  std::string type;
  Rect rect;                                               // window pixels
  std::vector<std::pair<std::string, std::string>> state;  // "hover" -> "1", "caption" -> ...
};

}  // namespace marvis::platform
