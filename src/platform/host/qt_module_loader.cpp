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

QtBackend LoadQtBackend(int& argc, char** argv) {
  static std::once_flag loading;
  static QtModuleEntry entry = nullptr;
  static std::string failure;
  std::call_once(loading, [] {
    const std::string path = QtModulePath().string();
    // Never closed: Qt and QtWebEngine keep threads and handlers that outlive their desktop.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      failure = "the Qt desktop could not be loaded: " + std::string(why ? why : path);
      return;
    }
    entry = reinterpret_cast<QtModuleEntry>(dlsym(module, kQtModuleEntry));
    if (!entry) failure = "the Qt desktop module " + path + " has no " + kQtModuleEntry;
  });
  if (!entry) throw std::runtime_error(failure);
  QtBackend made;
  entry(&argc, argv, &made);
  return made;
}

}  // namespace marvis::platform
