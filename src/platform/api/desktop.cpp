/*
 * Keeps the process-wide Desktop in an atomic pointer; Current throws std::logic_error until
 * Install has set a non-null one.
 */
#include "platform/api/desktop.h"

#include <atomic>
#include <stdexcept>

namespace marvis::platform {
namespace {

std::atomic<Desktop*> g_desktop{nullptr};

}  // namespace

Desktop& Desktop::Current() {
  Desktop* desktop = g_desktop.load();
  if (!desktop) throw std::logic_error("no desktop installed");
  return *desktop;
}

void Desktop::Install(Desktop* desktop) {
  g_desktop = desktop;
}

}  // namespace marvis::platform
