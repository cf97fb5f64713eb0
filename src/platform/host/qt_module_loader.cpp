#include "platform/host/qt_module_loader.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/qt/qt_module.h"

namespace marvis::platform {

std::filesystem::path QtModulePath() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  return (failed ? std::filesystem::path(".") : program.parent_path()) / kQtModuleFile;
}

namespace {

// The module, loaded on first use; throws when it cannot be.
void* Module() {
  static std::once_flag loading;
  static void* module = nullptr;
  static std::string failure;
  std::call_once(loading, [] {
    const std::string path = QtModulePath().string();
    // Never closed: Qt and QtWebEngine keep threads and handlers that outlive their desktop.
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      failure = "the Qt desktop could not be loaded: " + std::string(why ? why : path);
    }
  });
  if (!module) throw std::runtime_error(failure);
  return module;
}

template <typename Entry>
Entry Symbol(const char* name) {
  auto entry = reinterpret_cast<Entry>(dlsym(Module(), name));
  if (!entry)
    throw std::runtime_error("the Qt desktop module " + QtModulePath().string() + " has no " +
                             name);
  return entry;
}

}  // namespace

QtBackend LoadQtBackend(int& argc, char** argv) {
  const auto entry = Symbol<QtModuleEntry>(kQtModuleEntry);
  QtBackend made;
  entry(&argc, argv, &made);
  return made;
}

std::string CheckBrowsersThroughQtModule() {
  std::string report;
  Symbol<QtBrowserCheckEntry>(kQtBrowserCheckEntry)(&report);
  return report;
}

}  // namespace marvis::platform
