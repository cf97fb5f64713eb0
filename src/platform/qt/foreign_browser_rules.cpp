#include "platform/qt/foreign_browser_rules.h"

#include <algorithm>
#include <cctype>

#include "platform/common/handle_table.h"

namespace marvis::platform {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

int64_t Area(const Rect& r) {
  return r.Empty() ? 0 : int64_t{r.Width()} * r.Height();
}

}  // namespace

BrowserKind BrowserKindOf(std::string_view instance, std::string_view wm_class) {
  const std::string name = Lower(wm_class);
  const std::string first = Lower(instance);
  const auto either = [&](std::string_view word) {
    return name.find(word) != std::string::npos || first.find(word) != std::string::npos;
  };
  if (either("firefox") || either("iceweasel")) return BrowserKind::Firefox;
  // Chromium's instance carries the profile folder when it is not the default one.
  if (either("chromium") || either("google-chrome")) return BrowserKind::Chromium;
  return BrowserKind::None;
}

const char* BrowserKindName(BrowserKind kind) {
  switch (kind) {
    case BrowserKind::Firefox:
      return "Firefox";
    case BrowserKind::Chromium:
      return "Chromium";
    case BrowserKind::None:
      break;
  }
  return "";
}

std::vector<const char*> AddressAttributes(BrowserKind kind) {
  if (kind == BrowserKind::Chromium) return {"URI", "DocURL"};
  return {"DocURL", "URI"};
}

std::optional<size_t> PickFrame(const Rect& window, const std::vector<Rect>& frames) {
  std::optional<size_t> best;
  int64_t best_area = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i] == window && !window.Empty()) return i;
    const int64_t area = Area(frames[i].Intersect(window));
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  if (best) return best;
  // A session that reports every frame at the origin with no size still has one frame.
  if (frames.size() == 1) return 0;
  return std::nullopt;
}

std::chrono::milliseconds RetryDelay(bool timed_out) {
  return timed_out ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(1000);
}

WindowHandle ForeignHandles::HandleOf(const Entry& entry) {
  if (auto known = by_window_.find(entry.x_window); known != by_window_.end()) {
    Slot& slot = by_handle_.at(known->second);
    slot.entry = entry;
    order_.splice(order_.begin(), order_, slot.place);
    return known->second;
  }
  while (!order_.empty() && by_handle_.size() >= capacity_) {
    const WindowHandle oldest = order_.back();
    order_.pop_back();
    by_window_.erase(by_handle_.at(oldest).entry.x_window);
    by_handle_.erase(oldest);
  }
  const WindowHandle handle = NewWindowHandle();
  order_.push_front(handle);
  by_handle_[handle] = Slot{entry, order_.begin()};
  by_window_[entry.x_window] = handle;
  return handle;
}

const ForeignHandles::Entry* ForeignHandles::Find(WindowHandle handle) const {
  auto it = by_handle_.find(handle);
  return it == by_handle_.end() ? nullptr : &it->second.entry;
}

}  // namespace marvis::platform
