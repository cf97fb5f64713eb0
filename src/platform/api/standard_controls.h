// The platform's standard controls: a window laid out from these (the updater's) looks like
// any other program's window on the desktop, where the client's windows draw themselves from
// skins. Each is a native child of a window, placed in its client pixels; each carries a name
// under which automation lists it (with its kind, place, texts and values) and clicks it.
// A control is shown when made, in the font FontInfo{} until SetFont says otherwise. Pictures,
// labels, group boxes and progress bars take no pointer input: a click on one reaches the
// window they lie in, as does a click on a disabled button. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/api/controls.h"
#include "platform/api/types.h"

namespace marvis::platform {

class StandardControl {
 public:
  virtual ~StandardControl() = default;
  virtual WindowHandle Handle() const = 0;
  virtual const std::string& Name() const = 0;
  virtual void SetBounds(Rect bounds) = 0;  // parent pixels
  virtual Rect Bounds() const = 0;
  virtual void SetFont(const FontInfo& font) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
};

// A picture drawn 1:1 from the top-left corner, clipped to the control.
class PictureBox : public StandardControl {
 public:
  virtual void SetPicture(const Image& picture) = 0;
};

// Read-only text of many lines, with a vertical scroll bar when they do not fit; a line added
// is scrolled into view.
class Memo : public StandardControl {
 public:
  // A text with line breaks ("\n", "\r\n") adds a line for each part.
  virtual void AppendLine(const std::string& gbk) = 0;
  virtual std::vector<std::string> Lines() const = 0;  // GBK
  virtual void Clear() = 0;
};

// One line of text, as wide as it needs: its size follows its caption and font, and SetBounds
// only places it (the size given is not kept).
class Label : public StandardControl {
 public:
  virtual void SetCaption(const std::string& gbk) = 0;
  virtual std::string Caption() const = 0;
};

// A frame with a caption in its top edge, drawn around the controls placed inside it (which
// are children of the window, like it); it lies below every other control of the window.
class GroupBox : public StandardControl {
 public:
  virtual void SetCaption(const std::string& gbk) = 0;
  virtual std::string Caption() const = 0;
};

// A bar filled in proportion to Position over Max (empty when Max is 0 or less). The position
// is kept within 0..Max, also when Max changes; Max starts at 100, the position at 0.
class ProgressBar : public StandardControl {
 public:
  virtual void SetMax(int max) = 0;
  virtual void SetPosition(int position) = 0;
  virtual int Max() const = 0;
  virtual int Position() const = 0;
};

// A push button; a disabled one takes no clicks.
class PushButton : public StandardControl {
 public:
  virtual void SetCaption(const std::string& gbk) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  // Called after the button was clicked (pressed and released over it, or Space/Enter while it
  // has the focus): from the loop once the click's event is over, in turn with posted messages,
  // and only if the button still exists and is enabled then. So the handler may destroy the
  // window the button lies in, and the button with it.
  virtual void SetOnClick(std::function<void()> on_click) = 0;
};

}  // namespace marvis::platform
