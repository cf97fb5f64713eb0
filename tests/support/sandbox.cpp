/*
 * Implements the test sandbox and helpers for files and processes. Sandbox creates a unique
 * temporary folder with mkdtemp and deletes it in its destructor. WriteFile and ReadFile move
 * whole files in binary mode. RunCommand and RunOnTerminal run a shell command through a pipe or a
 * pseudo-terminal and collect its output and exit code. ShellQuote wraps text for such command
 * lines, and RandomBytes gives repeatable bytes from a seeded Mersenne Twister.
 */
#include "support/sandbox.h"

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace marvis::test {

Sandbox::Sandbox() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marvis-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of the string.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a sandbox folder");
  root_ = pattern;
}

Sandbox::~Sandbox() {
  // Every call below uses the error_code overloads, so the destructor never throws.
  std::error_code ec;
  // Read-only files and folders made by tests must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // A bare file name has an empty parent path, so folder creation is skipped for it.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream stays failed after a failed open or write, so this one check covers both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

CommandResult RunCommand(const std::string& command, bool merge_stderr) {
  std::string full = command + (merge_stderr ? " 2>&1" : "");
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  CommandResult result;
  char buffer[4096];
  size_t got;
  // Reading goes on until end of file, so the call blocks until the command closes its output.
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, got);
  int status = pclose(pipe);
  // A command ended by a signal gets exit code -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Closes the quote, adds an escaped quote and reopens it; for example, it's becomes 'it'\''s', and
// an empty text becomes ''.
std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

CommandResult RunOnTerminal(const std::string& command) {
  int terminal = -1;
  // forkpty makes the child's standard input, output and error the terminal's other side and
  // returns the master side in terminal.
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("cannot open a pseudo-terminal");
  if (pid == 0) {
    termios mode{};
    tcgetattr(STDIN_FILENO, &mode);
    cfmakeraw(&mode);  // bytes pass as written: no "\r" added before each "\n"
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // The exit status 127 matches the shell's code for a command it cannot run; _exit skips the
    // parent's exit handlers in the child.
    _exit(127);
  }
  CommandResult result;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(terminal, buffer, sizeof buffer);
    // A read interrupted by a signal is retried, not taken as the end.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the child has closed its side
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(terminal);
  int status = 0;
  // The child is reaped only after its output is drained, so a child that writes a lot cannot
  // block on a full terminal.
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The same seed and size always give the same bytes; each byte is the low 8 bits of one generator
// output.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string out(size, '\0');
  for (char& c : out)
    c = static_cast<char>(generator());
  return out;
}

}  // namespace marvis::test
