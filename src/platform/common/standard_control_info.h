// How automation sees the standard controls (standard_controls.h), the same on every desktop:
// their types and state entries, as docs/automation.md lists them.
#pragma once

#include "platform/api/standard_controls.h"
#include "platform/api/types.h"

namespace marvis::platform {

// What a memo shows, which only its desktop knows.
struct MemoView {
  int last_visible = -1;  // the last line wholly in view; -1 when there is none
  bool scroll_bar = false;
};

ControlInfo DescribePictureBox(const PictureBox& box, Size picture);
ControlInfo DescribeMemo(const Memo& memo, MemoView view);
ControlInfo DescribeLabel(const Label& label);
ControlInfo DescribeGroupBox(const GroupBox& group);
ControlInfo DescribeProgressBar(const ProgressBar& bar);
ControlInfo DescribePushButton(const PushButton& button);

}  // namespace marvis::platform
