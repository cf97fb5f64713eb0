/*
 * Keeps the form's controls in a vector, upper-casing type and name on insert so that every lookup
 * compares against an upper-cased argument. Lookups and broadcasts walk the entries in insertion
 * order. SetClick and FindControl stop at the first match, while TrackHover, ReleaseGroup and
 * SetParentHandle visit each entry of the matching type. Entries hold raw control pointers, and
 * RemoveControl drops them by pointer when a layer goes.
 */
#include "skin/control_manager.h"

#include <algorithm>

#include "platform/common/text.h"
#include "skin/buttons.h"

namespace marvis {
namespace {

// The comparison is exact, so it matches only because AddControl stored ControlType upper-cased
// and every caller passes upper-case literals.
bool IsOneOf(const std::string& type, std::initializer_list<std::string_view> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// A failed cast gives nullptr just like a non-page entry, so callers test a single pointer.
TMyPageButton* PageButton(const TControlList& entry) {
  return entry.ControlType == "PAGEBUTTON" ? dynamic_cast<TMyPageButton*>(entry.Control) : nullptr;
}

}  // namespace

void TControlMng::AddControl(TControlList entry) {
  entry.ControlType = platform::AsciiUpper(entry.ControlType);
  entry.Name = platform::AsciiUpper(entry.Name);
  entries_.push_back(std::move(entry));
}

// Returns one above the largest Id, i.e. the next free id, and 0 when empty. Example: ids {0, 3,
// 1} give 4.
int32_t TControlMng::MaxId() const {
  if (entries_.empty()) return 0;
  int32_t max = entries_.front().Id;
  for (const TControlList& e : entries_)
    max = std::max(max, e.Id);
  return max + 1;
}

TMyControl* TControlMng::FindControl(std::string_view name) const {
  std::string wanted = platform::AsciiUpper(name);
  for (const TControlList& e : entries_)
    if (e.Name == wanted) return e.Control;
  return nullptr;
}

// The handler is moved only on the first clickable match. A same-named entry of another type is
// skipped, and a name with no clickable entry drops the handler.
void TControlMng::SetClick(std::string_view name, TNotifyEvent handler) {
  std::string wanted = platform::AsciiUpper(name);
  for (const TControlList& e : entries_) {
    if (e.Name != wanted ||
        !IsOneOf(e.ControlType, {"BUTTON", "ICOBUTTON", "HOTLABEL", "PAGEBUTTON", "IMGBUTTON"}))
      continue;
    e.Control->SetOnClick(std::move(handler));
    return;
  }
}

void TControlMng::TrackHover(int x, int y) {
  for (const TControlList& e : entries_) {
    if (!IsOneOf(e.ControlType,
                 {"BUTTON", "EDIT", "CHECKBOX", "HOTLABEL", "ICOBUTTON", "IMGBUTTON"}))
      continue;
    const TMyControl& c = *e.Control;
    // The comparisons are strict, so a pointer on an edge is outside. Example: Left 10 and Right()
    // 20 give x=10 false and x=15 true.
    e.Control->SetHover(c.Left < x && x < c.Right() && c.Top < y && y < c.Bottom());
  }
}

void TControlMng::ReleaseGroup(int32_t group) {
  for (const TControlList& e : entries_)
    if (auto* page = PageButton(e); page && page->GroupIndex() == group)
      page->SetDown(false, false);
}

void TControlMng::SetParentHandle(platform::WindowHandle handle) {
  for (const TControlList& e : entries_)
    if (auto* page = PageButton(e)) page->SetParentHandle(handle);
}

void TControlMng::RemoveControl(const TSurfaceLayer* control) {
  // Removes every entry pointing at that layer, not just the first.
  std::erase_if(entries_, [&](const TControlList& e) { return e.Control == control; });
}

}  // namespace marvis
