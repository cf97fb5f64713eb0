/*
 * Converts between the program's types and Qt's: GBK byte strings to and from QString through
 * UTF-8, span-based regions to QRegion, TColor values, ARGB32 images and icons, fonts, and key,
 * modifier and mouse-button codes. Letters, digits and F1 to F12 map by arithmetic. Every other
 * key goes through one table, searched in order in both directions.
 */
#include "platform/qt/qt_convert.h"

#include <QPixmap>
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/common/codepage.h"

namespace marvis::platform {
namespace {

// One row of the key table: a Qt key and the program's code for it.
struct KeyPair {
  int qt;
  int key;
};

// First match wins in both directions, so 13 comes back as Return and 9 as Tab.
constexpr std::array kKeys = {
    KeyPair{Qt::Key_Backspace, kKeyBackspace},
    KeyPair{Qt::Key_Tab, kKeyTab},
    KeyPair{Qt::Key_Backtab, kKeyTab},
    KeyPair{Qt::Key_Return, kKeyEnter},
    KeyPair{Qt::Key_Enter, kKeyEnter},
    KeyPair{Qt::Key_Shift, 16},
    KeyPair{Qt::Key_Control, 17},
    KeyPair{Qt::Key_Alt, 18},
    KeyPair{Qt::Key_Pause, 19},
    KeyPair{Qt::Key_CapsLock, 20},
    KeyPair{Qt::Key_Escape, kKeyEscape},
    KeyPair{Qt::Key_Space, kKeySpace},
    KeyPair{Qt::Key_PageUp, 33},
    KeyPair{Qt::Key_PageDown, 34},
    KeyPair{Qt::Key_End, 35},
    KeyPair{Qt::Key_Home, 36},
    KeyPair{Qt::Key_Left, kKeyLeft},
    KeyPair{Qt::Key_Up, kKeyUp},
    KeyPair{Qt::Key_Right, kKeyRight},
    KeyPair{Qt::Key_Down, kKeyDown},
    KeyPair{Qt::Key_Insert, 45},
    KeyPair{Qt::Key_Delete, kKeyDelete},
};

}  // namespace

QString FromGbk(std::string_view gbk) {
  // GBK is first turned into UTF-8 by GbkToUtf8; ToGbk runs the same path in reverse.
  return QString::fromStdString(GbkToUtf8(gbk));
}

std::string ToGbk(const QString& text) {
  return Utf8ToGbk(text.toStdString());
}

QRegion ToQRegion(const Region& region) {
  const Rect bounds = region.Bounds();
  const auto rows = region.Rows(bounds);
  // Runs of equal rows become one band of rectangles, so a rounded rectangle is a handful of
  // rectangles rather than one per row. The bands come out y-x sorted, as setRects wants.
  std::vector<QRect> rects;
  auto same = [](const std::vector<Region::Span>& a, const std::vector<Region::Span>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
             return x.x_begin == y.x_begin && x.x_end == y.x_end;
           });
  };
  // Rows(bounds) gives one vector of spans per row, starting at bounds.top. For example, rows 0 to
  // 2 each with [10,20) and row 3 with [12,18) become a 10x3 rectangle at top and a 6x1 rectangle
  // at top+3.
  for (size_t y = 0; y < rows.size();) {
    size_t end = y + 1;
    while (end < rows.size() && same(rows[end], rows[y]))
      ++end;
    for (const Region::Span& span : rows[y])
      rects.emplace_back(span.x_begin, bounds.top + static_cast<int>(y), span.x_end - span.x_begin,
                         static_cast<int>(end - y));
    y = end;
  }
  QRegion result;
  // An empty region yields no rectangles and stays a default QRegion.
  if (!rects.empty()) result.setRects(rects.data(), static_cast<int>(rects.size()));
  return result;
}

QFont ToQFont(const FontInfo& font) {
  QFont qt_font(FromGbk(font.face));
  // A positive pixel size wins. Otherwise the point size is used, raised to at least 1 so that a
  // zero or negative size still gives a usable font.
  if (font.size_pixels > 0)
    qt_font.setPixelSize(font.size_pixels);
  else
    qt_font.setPointSize(std::max(font.size_points, 1));
  qt_font.setBold(font.bold);
  qt_font.setUnderline(font.underline);
  return qt_font;
}

QColor FromTColor(uint32_t tcolor) {
  // For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
  return QColor(static_cast<int>(tcolor & 0xFF), static_cast<int>(tcolor >> 8 & 0xFF),
                static_cast<int>(tcolor >> 16 & 0xFF));
}

uint32_t ToTColor(const QColor& colour) {
  // The inverse of FromTColor, with the high byte 0; alpha is not kept.
  return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
         static_cast<uint32_t>(colour.blue()) << 16;
}

Image FromQImage(const QImage& image) {
  // Converts to ARGB32 first, so each scanline holds width 32-bit pixels, and copies row by row
  // through constScanLine into Image's packed pixel array.
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  Image result(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(result.pixels.data() + static_cast<size_t>(y) * result.width, argb.constScanLine(y),
                static_cast<size_t>(result.width) * sizeof(uint32_t));
  return result;
}

QImage ToQImage(const Image& image) {
  // A zero or negative size gives a null QImage, which ToQIcon turns into a null icon.
  if (image.width <= 0 || image.height <= 0) return {};
  QImage result(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(result.scanLine(y), image.pixels.data() + static_cast<size_t>(y) * image.width,
                static_cast<size_t>(image.width) * sizeof(uint32_t));
  return result;
}

QIcon ToQIcon(const Image& image) {
  const QImage picture = ToQImage(image);
  return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

int VirtualKeyFromQt(int qt_key) {
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
  // For example, Qt::Key_F3 gives 112 + 2 = 114. Letters map to uppercase ASCII codes and digits
  // to their ASCII codes.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return 112 + (qt_key - Qt::Key_F1);
  for (const KeyPair& pair : kKeys)
    if (pair.qt == qt_key) return pair.key;
  return 0;
}

int QtKeyFromVirtualKey(int key) {
  if (key >= 'A' && key <= 'Z') return Qt::Key_A + (key - 'A');
  if (key >= '0' && key <= '9') return Qt::Key_0 + (key - '0');
  // For example, 65 ('A') gives Qt::Key_A and 114 gives Qt::Key_F3.
  if (key >= 112 && key <= 123) return Qt::Key_F1 + (key - 112);
  for (const KeyPair& pair : kKeys)
    if (pair.key == key) return pair.qt;
  return Qt::Key_unknown;
}

ShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  // Keyboard modifiers and held mouse buttons merge into one ShiftState bit set; any other
  // modifier, such as Meta, is ignored.
  ShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kShiftKey;
  if (modifiers & Qt::ControlModifier) shift |= kCtrlKey;
  if (modifiers & Qt::AltModifier) shift |= kAltKey;
  if (buttons & Qt::LeftButton) shift |= kLeftButton;
  if (buttons & Qt::RightButton) shift |= kRightButton;
  if (buttons & Qt::MiddleButton) shift |= kMiddleButton;
  return shift;
}

MouseButton ButtonFromQt(Qt::MouseButton button) {
  // Any button other than right or middle, including no button at all, counts as left.
  if (button == Qt::RightButton) return MouseButton::Right;
  if (button == Qt::MiddleButton) return MouseButton::Middle;
  return MouseButton::Left;
}

Qt::MouseButton QtButton(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return Qt::LeftButton;
    case MouseButton::Right:
      return Qt::RightButton;
    case MouseButton::Middle:
      return Qt::MiddleButton;
  }
  // Reached only for a MouseButton value outside its three named members.
  return Qt::LeftButton;
}

}  // namespace marvis::platform
