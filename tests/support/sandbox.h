// Test support: a temporary folder per test, file helpers and a way to run peer programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace marvis::test {

// A fresh folder below the system's temporary folder, removed with everything in it.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

 private:
  std::filesystem::path root_;
};

// Writes `bytes` to `path`, creating its folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output (standard error is appended when merged)
};
// Runs `command` through the shell; standard error joins standard output when `merge_stderr`.
CommandResult RunCommand(const std::string& command, bool merge_stderr = false);
std::string ShellQuote(std::string_view text);
// Runs `command` through the shell with a terminal (a pseudo-terminal in raw mode) as its
// standard input, output and error, and returns what it wrote there.
CommandResult RunOnTerminal(const std::string& command);

// Deterministic pseudo-random bytes, for file contents that do not compress.
std::string RandomBytes(size_t size, unsigned seed);

}  // namespace marvis::test
