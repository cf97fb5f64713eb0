/*
 * Builds the Qt desktop and returns it both as the owned desktop and as its automation target.
 */
#include "platform/qt/qt_backend.h"

#include "platform/qt/qt_desktop.h"

namespace marvis::platform {

QtBackend CreateQtBackend(int& argc, char** argv) {
  auto desktop = std::make_unique<QtDesktop>(argc, argv);
  AutomationTarget* target = desktop.get();
  // Both fields point at one object, so the raw target stays valid only as long as the desktop
  // does.
  return {std::move(desktop), target};
}

}  // namespace marvis::platform
