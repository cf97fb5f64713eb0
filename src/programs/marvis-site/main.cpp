// marvis-site: the reference rebate site and marketplace gateway. One process answers every
// request of the client and the updater from a small demo data set, and can be told to fail in
// the ways the programs must survive. A test double and demo, not a product server.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "site/deployment.h"
#include "site/site_data.h"
#include "site/site_server.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: marvis-site [--port N] [--bind ADDR] [--data FILE] [--package-dir DIR]\n"
    "                   [--stdat FILE] [--help]\n"
    "\n"
    "Serves the rebate site, the demo marketplace and its gateway over HTTP.\n"
    "\n"
    "  --port N           port to listen on (default 8080; 0 picks a free one)\n"
    "  --bind ADDR        address to listen on (default 127.0.0.1)\n"
    "  --data FILE        demo data (default: site/demo-data.json beside the program)\n"
    "  --package-dir DIR  folder published as the update package (default: a small demo)\n"
    "  --stdat FILE       write an st.dat that points a client at this site\n"
    "  --help             show this text\n"
    "\n"
    "Once listening it prints \"marvis-site listening on http://HOST:PORT\". Test control:\n"
    "POST /_site/fault (path, kind, value), POST /_site/clear, GET /_site/log (the last\n"
    "10000 requests; the header X-Site-Log-Dropped counts the older ones).\n"
    "POST /_site/version (text, date) publishes a new version: Beta.txt answers the two\n"
    "lines from then on. POST /_site/package (dir, an absolute folder path; from this\n"
    "machine only) packs that folder as the new update package. Fields are form-encoded:\n"
    "  curl -d 'text=v2.2 Build 400' -d date=2027-1-1 http://HOST:PORT/_site/version\n"
    "\n"
    "A request must arrive whole within 10 seconds of its first byte (else 408); heads\n"
    "are limited to 64 KiB (431) and bodies to 1 MiB (413).\n";

struct Options {
  int port = 8080;
  std::string bind = "127.0.0.1";
  std::filesystem::path data;
  std::optional<std::filesystem::path> package_dir;
  std::optional<std::filesystem::path> stdat;
  bool help = false;
};

std::filesystem::path DefaultDataFile() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return program.parent_path() / "site" / "demo-data.json";
}

// Returns false after printing the problem to standard error.
bool ParseOptions(const std::vector<std::string>& args, Options& options) {
  options.data = DefaultDataFile();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help") {
      options.help = true;
      continue;
    }
    if (name != "--port" && name != "--bind" && name != "--data" && name != "--package-dir" &&
        name != "--stdat") {
      std::cerr << "marvis-site: unknown option \"" << name << "\"\n";
      return false;
    }
    if (i + 1 == args.size()) {
      std::cerr << "marvis-site: " << name << " needs a value\n";
      return false;
    }
    const std::string& value = args[++i];
    if (name == "--port") {
      char* end = nullptr;
      errno = 0;
      long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || port < 0 || port > 65535) {
        std::cerr << "marvis-site: --port takes a number from 0 to 65535\n";
        return false;
      }
      options.port = static_cast<int>(port);
    } else if (name == "--bind") {
      options.bind = value;
    } else if (name == "--data") {
      options.data = value;
    } else if (name == "--package-dir") {
      options.package_dir = value;
    } else {
      options.stdat = value;
    }
  }
  return true;
}

int Serve(const Options& options, const sigset_t& stop_signals) {
  marvis::site::SiteData data = marvis::site::LoadSiteData(options.data);
  std::string package = marvis::site::BuildUpdatePackage(options.package_dir, std::cerr);
  marvis::site::SiteServer server(data, std::move(package), options.bind, options.port);
  if (options.stdat) marvis::site::WriteSiteStdat(*options.stdat, data, server.home());
  std::cout << "marvis-site listening on " << server.home() << std::endl;

  std::atomic<bool> finished{false};
  std::thread serving([&] {
    server.Run();
    finished = true;
  });
  const timespec kPoll{0, 200'000'000};
  while (!finished && sigtimedwait(&stop_signals, nullptr, &kPoll) < 0) {
  }
  // A stop that comes before the server is running would be lost, so repeat it until it ends.
  while (!finished) {
    server.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  serving.join();
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options)) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    std::cout << kUsage;
    return kExitOk;
  }

  // The stop signals are taken by the main thread alone: block them before any thread starts,
  // so that every server thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the server

  try {
    return Serve(options, stop_signals);
  } catch (const std::exception& error) {
    std::cerr << "marvis-site: " << error.what() << "\n";
    return kExitFailure;
  }
}
