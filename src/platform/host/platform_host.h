// Starting the platform layer for a program: picks the backend, installs the desktop and, when
// asked, serves the automation interface. Every program's main() goes through here.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/automation_target.h"
#include "platform/api/desktop.h"

namespace marvis::platform {

class AutomationServer;
class ScopedDesktopPrompts;

struct PlatformOptions {
  // "virtual" or "qt"; empty: qt when the program was built with it and a display is set,
  // virtual otherwise.
  std::string platform;
  // Socket path; empty: no automation. A path ending in "/" is a folder, in which the program
  // makes "<its file name>.sock".
  std::filesystem::path automation;
  // The virtual desktop's clock: "virtual" (automation advances it) or "real". Empty: virtual
  // with automation, real without.
  std::string clock;
  int dialog_wait_ms = -1;  // virtual desktop; -1: 60 s with automation, 0 without
  // Virtual desktop: draws and measures the text of the controls it draws itself (the skin's
  // renderer; VirtualConfig says how).
  std::function<void(PixelView, Rect, const std::string&, const FontInfo&)> text_renderer;
  std::function<Size(const std::string&, const FontInfo&)> text_extent;
  // Virtual desktop: programs the program starts really run (as well as being logged).
  bool start_programs = false;
  // Virtual desktop: the folder that stands for the user's desktop session (its autostart
  // entries, in "autostart"), so a headless run never touches the real session. Empty:
  // "marvis-virtual-session" in the runtime folder.
  std::filesystem::path session;
  // With automation: after the loop has ended the interface keeps answering for the logs until
  // a client says "let_go" or this many milliseconds have passed (0: it ends with the loop).
  int linger_ms = 0;
};

// Platform options every program reads before its command line, from the environment (words
// separated by blanks): a test sets them for a program and the programs it starts, e.g.
// "--platform virtual --automation /tmp/run/ --start-programs".
inline constexpr const char* kPlatformOptionsVariable = "MARVIS_PLATFORM_OPTIONS";

// Takes the platform options out of `args` ("--platform P", "--automation PATH",
// "--clock C", "--start-programs", "--linger MS", "--session DIR"), leaving the program's own
// arguments. Throws std::invalid_argument on a bad value.
PlatformOptions TakePlatformOptions(std::vector<std::string>& args);

class PlatformHost {
 public:
  PlatformHost(const PlatformOptions& options, int& argc, char** argv);
  ~PlatformHost();

  // After the loop: with automation and a linger time, waits until a client has read what it
  // wanted and said "let_go", or the time has passed.
  void Linger();
  PlatformHost(const PlatformHost&) = delete;
  PlatformHost& operator=(const PlatformHost&) = delete;

  Desktop& DesktopInUse() { return *desktop_; }
  AutomationTarget& Automation() { return *target_; }
  const std::string& Backend() const { return backend_; }
  // Where the session's autostart entries are: the user's own on Qt, the virtual session's on
  // the virtual desktop.
  const std::filesystem::path& AutostartFolder() const { return autostart_folder_; }

 private:
  std::string backend_;
  std::filesystem::path autostart_folder_;
  std::unique_ptr<Desktop> desktop_;
  AutomationTarget* target_ = nullptr;
  // The questions of the layers below the windows (archive passwords, failed files) go to
  // this desktop's dialogs while the host lives.
  std::unique_ptr<ScopedDesktopPrompts> prompts_;
  std::unique_ptr<AutomationServer> server_;
  int linger_ms_ = 0;
};

// Whether the Qt desktop can be used: built, and its module beside the program. When it cannot,
// QtBackendMissing says why.
bool QtBackendAvailable();
std::string QtBackendMissing();

// The report of "--check-browsers": the other programs' browser windows and the page address
// the client reads in each (the Qt desktop's), or why it cannot read them.
std::string BrowserCheck();

}  // namespace marvis::platform
