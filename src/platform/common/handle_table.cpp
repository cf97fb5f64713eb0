/*
 * Hands out window handles from one process-wide atomic counter, starting at 0x10000, so no two
 * calls receive the same handle, even across threads.
 */
#include "platform/common/handle_table.h"

#include <atomic>

namespace marvis::platform {

WindowHandle NewWindowHandle() {
  static std::atomic<WindowHandle> next{0x10000};
  return next++;
}

}  // namespace marvis::platform
