/*
 * Turns each standard control into a ControlInfo through Info, which appends a "visible" entry
 * after the control's own state entries and adds its name, type string and bounds.
 */
#include "platform/common/standard_control_info.h"

#include <string>

namespace marvis::platform {
namespace {

// Booleans appear in state as "1" or "0".
const char* Flag(bool on) {
  return on ? "1" : "0";
}

ControlInfo Info(const StandardControl& control, const char* type,
                 std::vector<std::pair<std::string, std::string>> state) {
  state.emplace_back("visible", Flag(control.IsVisible()));
  return {control.Name(), type, control.Bounds(), std::move(state)};
}

}  // namespace

ControlInfo DescribePictureBox(const PictureBox& box, Size picture) {
  // A 320 by 240 picture gives the entry "320x240".
  return Info(box, "picture",
              {{"picture", std::to_string(picture.width) + "x" + std::to_string(picture.height)}});
}

ControlInfo DescribeMemo(const Memo& memo, MemoView view) {
  const std::vector<std::string> lines = memo.Lines();
  std::string joined;
  // Lines are joined with "\n" between them and none after the last: {"a", "b"} gives "a\nb".
  for (size_t i = 0; i < lines.size(); ++i)
    joined += (i ? "\n" : "") + lines[i];
  return Info(memo, "memo",
              {{"lines", joined},
               {"last_visible", std::to_string(view.last_visible)},
               {"scroll_bar", Flag(view.scroll_bar)}});
}

ControlInfo DescribeLabel(const Label& label) {
  return Info(label, "label", {{"caption", label.Caption()}});
}

ControlInfo DescribeGroupBox(const GroupBox& group) {
  return Info(group, "group", {{"caption", group.Caption()}});
}

ControlInfo DescribeProgressBar(const ProgressBar& bar) {
  return Info(bar, "progress",
              {{"max", std::to_string(bar.Max())}, {"position", std::to_string(bar.Position())}});
}

ControlInfo DescribePushButton(const PushButton& button) {
  return Info(button, "button",
              {{"caption", button.Caption()}, {"enabled", Flag(button.IsEnabled())}});
}

}  // namespace marvis::platform
