// Loading the Qt desktop module beside the program, on first use.
#pragma once

#include <filesystem>
#include <string>

#include "platform/qt/qt_backend.h"

namespace marvis::platform {

// Where the program looks for the module: its own folder.
std::filesystem::path QtModulePath();

// Loads the module (once; it stays for the process's life, as Qt cannot be unloaded) and makes
// the Qt desktop. Throws std::runtime_error when the module cannot be loaded, and what
// CreateQtBackend throws.
QtBackend LoadQtBackend(int& argc, char** argv);

// The browser check of the module (BrowserCheckReport). Throws when the module cannot be loaded.
std::string CheckBrowsersThroughQtModule();

}  // namespace marvis::platform
