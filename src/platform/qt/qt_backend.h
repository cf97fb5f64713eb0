// The Qt desktop backend, as the program's start sees it. Free of Qt headers: the rest of the
// program never includes a toolkit.
#pragma once

#include <memory>

#include "platform/api/automation_target.h"
#include "platform/api/desktop.h"

namespace marvis::platform {

struct QtBackend {
  std::unique_ptr<Desktop> desktop;
  AutomationTarget* target = nullptr;  // the same object as `desktop`
};

// Creates the desktop on the calling thread, which becomes the GUI thread. The QApplication is
// made here unless one exists; desktops made one after another (tests) share it, and the last
// one to go destroys it, so QtWebEngine starts once per process. Qt is given only the
// program's name (argv[0]): the program's own options are not Qt's, and Qt's settings come
// from the environment. Throws std::runtime_error when there is no display to use.
QtBackend CreateQtBackend(int& argc, char** argv);

}  // namespace marvis::platform
