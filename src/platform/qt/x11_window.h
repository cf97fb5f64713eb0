// X11 requests Qt does not offer: the "skip taskbar" hint and the stacking order of top-level
// windows. On another platform plugin (offscreen, wayland) they do nothing.
#pragma once

#include <cstdint>
#include <vector>

class QWindow;

namespace marvis::platform {

// Qt::Tool alone does not keep a window off every taskbar; this adds (or takes away again)
// _NET_WM_STATE_SKIP_TASKBAR. The window must have its platform window (QWidget::create).
void SetSkipTaskbar(QWindow* window, bool skip);

// For each X window id, its place in the server's stacking order among the root's children
// (higher is nearer the front); -1 when it is not known.
std::vector<int> StackingRanks(const std::vector<uintptr_t>& windows);

}  // namespace marvis::platform
