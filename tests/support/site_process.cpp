/*
 * Runs the reference site as a child process and drives its control paths over HTTP. The
 * constructor forks and execs the site with its standard output on a pipe. It reads the first line
 * to learn the address, and keeps the pid and the pipe until Stop, which the destructor also
 * calls. The fault, log and publish methods each open a new httplib client on the learned port.
 * They throw std::runtime_error unless the site answers 200.
 */
#include "support/site_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace marvis::test {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(3);
// The site's first line must start with this prefix, followed by its base URL.
constexpr std::string_view kListening = "marvis-site listening on ";

// Reads the child's first line; empty when it ends or the time runs out first.
std::string ReadFirstLine(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  // Bytes are gathered until a newline arrives; anything read after the first newline is dropped.
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd ready{fd, POLLIN, 0};
    // A poll timeout or error loops back, and the deadline check then ends the wait with an empty
    // line.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    ssize_t got = read(fd, buffer, sizeof buffer);
    // A read of zero means the child closed its output, so the empty result is returned.
    if (got <= 0) return {};
    line.append(buffer, static_cast<size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

// Polls with WNOHANG every 10 ms and returns true once the child is reaped; on false, the child is
// still unreaped.
bool WaitForExit(pid_t pid, std::chrono::steady_clock::duration timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

SiteProcess::SiteProcess(const std::vector<std::string>& extra_args) {
  // Port 0 lets the site choose a free port, which it then reports in its first line.
  std::vector<std::string> args = {MARVIS_SITE_EXE, "--port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // O_CLOEXEC keeps the pipe out of later exec'd programs; the dup2 copy on standard output does
  // not carry the flag, so the site keeps it.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot create a pipe for marvis-site");
  // The parent pid is taken before fork so the child can detect that the parent died before prctl
  // took effect.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start marvis-site");
  if (pid_ == 0) {
    // A test that dies (a sanitizer's abort) takes its site along: an orphan would keep the
    // test runner's output open and stall it. (The signal follows the thread that started the
    // site; the tests start theirs on the main thread.)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent is already gone, the child has been reparented and the death signal would
    // never come, so it quits.
    if (getppid() != parent) _exit(127);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its write end so a read returns end of file once the site exits.
  close(pipe_fds[1]);
  output_ = pipe_fds[0];

  std::string line = ReadFirstLine(output_, std::chrono::steady_clock::now() + kStartTimeout);
  if (!line.starts_with(kListening)) {
    // The destructor does not run for a constructor that throws, so the child is stopped and
    // reaped here first.
    Stop();
    throw std::runtime_error("marvis-site (" + std::string(MARVIS_SITE_EXE) +
                             ") did not report that it listens; its first line: \"" + line + "\"");
  }
  home_ = line.substr(kListening.size());
  port_ = std::atoi(home_.substr(home_.rfind(':') + 1).c_str());
}

SiteProcess::~SiteProcess() {
  Stop();
}

// Resets pid_ and output_, so a second call, such as the destructor after a failed start, does
// nothing.
void SiteProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // The site gets kStopTimeout to exit after SIGTERM; after that, SIGKILL and a blocking reap
    // follow.
    if (!WaitForExit(pid_, kStopTimeout)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  if (output_ >= 0) close(output_);
  output_ = -1;
}

void SiteProcess::SetFault(const std::string& path, const std::string& kind,
                           const std::string& value) {
  httplib::Client client("127.0.0.1", port_);
  httplib::Params form = {{"path", path}, {"kind", kind}};
  // An empty value is left out of the form instead of being sent empty.
  if (!value.empty()) form.emplace("value", value);
  auto result = client.Post("/_site/fault", form);
  // The error message carries the site's body when it answered at all.
  if (!result || result->status != 200)
    throw std::runtime_error("marvis-site refused the fault " + kind + " for " + path +
                             (result ? ": " + result->body : std::string()));
}

void SiteProcess::ClearFaults() {
  httplib::Client client("127.0.0.1", port_);
  auto result = client.Post("/_site/clear");
  if (!result || result->status != 200) throw std::runtime_error("marvis-site did not clear");
}

std::vector<std::string> SiteProcess::Log() {
  httplib::Client client("127.0.0.1", port_);
  auto result = client.Get("/_site/log");
  if (!result || result->status != 200) throw std::runtime_error("marvis-site gave no log");
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits the body at each '\n'; text after the last newline is dropped, so "a\nb\n" gives {"a",
  // "b"}.
  for (size_t end; (end = result->body.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(result->body.substr(start, end - start));
  return lines;
}

void SiteProcess::PublishVersion(const std::string& text, const std::string& date) {
  httplib::Client client("127.0.0.1", port_);
  auto result = client.Post("/_site/version", httplib::Params{{"text", text}, {"date", date}});
  if (!result || result->status != 200)
    throw std::runtime_error("marvis-site refused the version " + text +
                             (result ? ": " + result->body : std::string()));
}

void SiteProcess::PublishPackage(const std::string& folder) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(60);  // a whole program folder is packed before the answer
  auto result = client.Post("/_site/package", httplib::Params{{"dir", folder}});
  if (!result || result->status != 200)
    throw std::runtime_error("marvis-site did not pack " + folder +
                             (result ? ": " + result->body : std::string()));
}

}  // namespace marvis::test
