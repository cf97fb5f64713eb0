/*
 * Finds the running executable through /proc/self/exe and splits its path into folder and file
 * name.
 */
#include "platform/common/program_folder.h"

#include <unistd.h>

#include <filesystem>

namespace marvis::platform {
namespace {

std::filesystem::path Self() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::filesystem::current_path() / "marvis";
  // readlink adds no terminating NUL; the spare byte holds it.
  buffer[n] = '\0';
  return buffer;
}

}  // namespace

std::string ProgramFolder() {
  return Self().parent_path().string() + "/";
}

std::string ProgramFileName() {
  return Self().filename().string();
}

}  // namespace marvis::platform
