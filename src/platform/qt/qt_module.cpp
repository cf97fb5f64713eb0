// The Qt desktop as a module the programs load when they are asked for it: a run on the
// virtual desktop then maps none of Qt's libraries. The module's own code is the Qt backend;
// the platform layer below it (the desktop interface, the shared records) is the program's,
// exported by the program and bound when the module is loaded, so both sides share one copy.
#include "platform/qt/qt_module.h"

#include "platform/qt/browser_check.h"
#include "platform/qt/qt_backend.h"

extern "C" __attribute__((visibility("default"))) void marvis_create_qt_backend(
    int* argc, char** argv, marvis::platform::QtBackend* made) {
  *made = marvis::platform::CreateQtBackend(*argc, argv);
}

extern "C" __attribute__((visibility("default"))) void marvis_check_browsers(std::string* report) {
  *report = marvis::platform::BrowserCheckReport();
}
