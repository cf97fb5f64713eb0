// TControlMng: the registry of a skinned form's controls, in build order, by upper-cased type
// and name. It refers to the controls; the surface owns them and tells it when one goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skin/control.h"

namespace marvis {

struct TControlList {
  int32_t Id = 0;
  std::string ControlType;  // upper-cased "iType"
  std::string Name;         // upper-cased
  TMyControl* Control = nullptr;
};

class TControlMng {
 public:
  void AddControl(TControlList entry);
  int Count() const { return static_cast<int>(entries_.size()); }
  int32_t MaxId() const;

  TMyControl* FindControl(std::string_view name) const;
  // The first control of that name among the clickable types gets the handler.
  void SetClick(std::string_view name, TNotifyEvent handler);
  // Hover of every hoverable control: inside, strictly, its rectangle. Repaints each of them.
  void TrackHover(int x, int y);
  // Page buttons: raises every button of the group, and names the surface they report to.
  void ReleaseGroup(int32_t group);
  void SetParentHandle(platform::WindowHandle handle);
  // Forgets a control whose layer is being removed, so no entry ever points at a freed layer.
  void RemoveControl(const TSurfaceLayer* control);

  const std::vector<TControlList>& Entries() const { return entries_; }

 private:
  std::vector<TControlList> entries_;
};

}  // namespace marvis
