// What the programs find in the Qt desktop module ("libmarvis-qt.so" beside them).
#pragma once

#include <string>

namespace marvis::platform {

struct QtBackend;

inline constexpr char kQtModuleFile[] = "libmarvis-qt.so";
inline constexpr char kQtModuleEntry[] = "marvis_create_qt_backend";

// The module's entry: CreateQtBackend. Throws what CreateQtBackend throws.
using QtModuleEntry = void (*)(int* argc, char** argv, QtBackend* made);

// The browser check ("marvis --check-browsers"): BrowserCheckReport.
inline constexpr char kQtBrowserCheckEntry[] = "marvis_check_browsers";
using QtBrowserCheckEntry = void (*)(std::string* report);

}  // namespace marvis::platform
