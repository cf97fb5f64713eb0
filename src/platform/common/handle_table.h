// The window handles of one desktop: which record each handle names. Other threads look
// handles up (a worker's send), so the table is locked; every change is also told to the
// desktop's GUI calls, so that a handle that stops existing releases whoever waits on it.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/api/types.h"
#include "platform/common/gui_calls.h"

namespace marvis::platform {

// A handle never used before in this process (both desktops draw from the same counter).
WindowHandle NewWindowHandle();

template <typename Node>
class HandleTable {
 public:
  explicit HandleTable(GuiCalls& calls) : calls_(calls) {}

  // Gives `node` a new handle and returns it; its old handle (when it had one) stops existing.
  WindowHandle Assign(Node* node, WindowHandle old_handle = kNoWindow) {
    const WindowHandle handle = NewWindowHandle();
    {
      std::lock_guard lock(mutex_);
      if (old_handle != kNoWindow) nodes_.erase(old_handle);
      nodes_[handle] = node;
    }
    if (old_handle != kNoWindow) calls_.RemoveWindow(old_handle);
    calls_.AddWindow(handle);
    return handle;
  }

  void Remove(WindowHandle handle) {
    {
      std::lock_guard lock(mutex_);
      nodes_.erase(handle);
    }
    calls_.RemoveWindow(handle);
  }

  Node* Find(WindowHandle handle) const {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(handle);
    return it == nodes_.end() ? nullptr : it->second;
  }

  // The records now, in handle order (oldest first).
  std::vector<Node*> Nodes() const {
    std::lock_guard lock(mutex_);
    std::vector<Node*> nodes;
    nodes.reserve(nodes_.size());
    for (const auto& [handle, node] : nodes_)
      nodes.push_back(node);
    return nodes;
  }

 private:
  GuiCalls& calls_;
  mutable std::mutex mutex_;
  std::map<WindowHandle, Node*> nodes_;
};

}  // namespace marvis::platform
