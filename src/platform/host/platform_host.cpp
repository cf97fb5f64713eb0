#include "platform/host/platform_host.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/automation/automation_server.h"
#include "platform/common/autostart.h"
#include "platform/common/single_instance.h"
#include "platform/common/text.h"
#include "platform/host/desktop_prompts.h"
#include "platform/host/qt_module_loader.h"
#include "platform/virtual/virtual_desktop.h"

namespace marvis::platform {
namespace {

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::string QtBackendMissing() {
#ifdef MARVIS_HAVE_QT
  std::error_code failed;
  if (std::filesystem::exists(QtModulePath(), failed)) return {};
  return "the Qt desktop module " + QtModulePath().string() + " is missing";
#else
  return "this build has no Qt desktop (configure with -DMARVIS_QT=ON)";
#endif
}

bool QtBackendAvailable() {
  return QtBackendMissing().empty();
}

std::string BrowserCheck() {
  if (!QtBackendAvailable())
    return "Other programs' browsers are read by the Qt desktop: " + QtBackendMissing() + "\n";
  return CheckBrowsersThroughQtModule();
}

PlatformOptions TakePlatformOptions(std::vector<std::string>& args) {
  // Options from the environment come first, so the command line has the last word; programs
  // started by a program under test inherit them.
  if (const char* inherited = std::getenv(kPlatformOptionsVariable)) {
    std::vector<std::string> all = SplitWords(inherited);
    all.insert(all.end(), args.begin(), args.end());
    args = std::move(all);
  }
  PlatformOptions options;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--platform") {
      options.platform = value();
      if (options.platform != "virtual" && options.platform != "qt")
        throw std::invalid_argument("--platform is virtual or qt");
      if (options.platform == "qt" && !QtBackendAvailable())
        throw std::invalid_argument(QtBackendMissing());
    } else if (a == "--automation") {
      options.automation = value();
    } else if (a == "--session") {
      options.session = value();
    } else if (a == "--start-programs") {
      options.start_programs = true;
    } else if (a == "--linger") {
      const std::optional<int32_t> ms = ParseInteger(value());
      if (!ms || *ms < 0 || *ms > 3'600'000)
        throw std::invalid_argument("--linger is a number of milliseconds up to an hour");
      options.linger_ms = *ms;
    } else if (a == "--clock") {
      options.clock = value();
      if (options.clock != "virtual" && options.clock != "real")
        throw std::invalid_argument("--clock is virtual or real");
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return options;
}

PlatformHost::PlatformHost(const PlatformOptions& options, int& argc, char** argv) {
  backend_ = options.platform;
  if (backend_.empty())
    backend_ = QtBackendAvailable() && std::getenv("DISPLAY") ? "qt" : "virtual";
  const bool automated = !options.automation.empty();
  std::filesystem::path socket = options.automation;
  // A folder ("DIR/"): each program its own socket in it, by its name.
  if (automated && options.automation.string().back() == '/')
    socket /= std::filesystem::path(argc > 0 ? argv[0] : "program").filename().string() + ".sock";
  if (backend_ == "virtual") {
    VirtualConfig config;
    std::string clock = options.clock.empty() ? (automated ? "virtual" : "real") : options.clock;
    config.real_time = clock == "real";
    config.dialog_wait_ms =
        options.dialog_wait_ms >= 0 ? options.dialog_wait_ms : (automated ? 60000 : 0);
    config.text_renderer = options.text_renderer;
    config.text_extent = options.text_extent;
    config.start_programs = options.start_programs;
    auto desktop = std::make_unique<VirtualDesktop>(config);
    const std::filesystem::path session = options.session.empty()
                                              ? SingleInstance::Folder() / "marvis-virtual-session"
                                              : options.session;
    autostart_folder_ = session / "autostart";
    target_ = desktop.get();
    desktop_ = std::move(desktop);
  } else {
    QtBackend backend = LoadQtBackend(argc, argv);
    autostart_folder_ = AutostartStore::UserFolder();
    target_ = backend.target;
    desktop_ = std::move(backend.desktop);
  }
  Desktop::Install(desktop_.get());
  prompts_ = std::make_unique<ScopedDesktopPrompts>(*desktop_);
  if (automated) server_ = std::make_unique<AutomationServer>(*desktop_, *target_, socket);
  linger_ms_ = options.linger_ms;
}

void PlatformHost::Linger() {
  if (server_ && linger_ms_ > 0) server_->WaitForRelease(std::chrono::milliseconds(linger_ms_));
}

PlatformHost::~PlatformHost() {
  server_.reset();
  prompts_.reset();
  Desktop::Install(nullptr);
}

}  // namespace marvis::platform
