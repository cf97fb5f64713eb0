// Conversions at the Qt edge: GBK texts, rectangles, regions, colours, images and icons, key
// codes and modifier state.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <string>
#include <string_view>

#include "platform/api/controls.h"
#include "platform/api/region.h"
#include "platform/api/types.h"

namespace marvis::platform {

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);

inline QRect ToQRect(Rect r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}
inline Rect FromQRect(const QRect& r) {
  return Rect::FromSize(r.x(), r.y(), r.width(), r.height());
}
inline QPoint ToQPoint(Point p) {
  return QPoint(p.x, p.y);
}
inline Point FromQPoint(const QPoint& p) {
  return {p.x(), p.y()};
}

QRegion ToQRegion(const Region& region);

// The face as named (fontconfig substitutes faces the system lacks, with the project's
// aliases), in points or pixels as the font says.
QFont ToQFont(const FontInfo& font);

// TColor: red in the low byte; the high byte (system colours) is not looked at.
QColor FromTColor(uint32_t tcolor);
uint32_t ToTColor(const QColor& colour);

Image FromQImage(const QImage& image);
// A copy; an empty image gives a null icon.
QImage ToQImage(const Image& image);
QIcon ToQIcon(const Image& image);

// The program's virtual key code of a Qt key; 0 for keys the program has no code for.
int VirtualKeyFromQt(int qt_key);
// The Qt key of a virtual key code; Qt::Key_unknown when there is none.
int QtKeyFromVirtualKey(int key);
ShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
MouseButton ButtonFromQt(Qt::MouseButton button);
Qt::MouseButton QtButton(MouseButton button);

}  // namespace marvis::platform
