// marvis: the shopping-rebate client.
//
//   marvis [--platform virtual|qt] [--automation SOCKET] [--clock virtual|real]
//   marvis --check-browsers | --help | --version
//
// One client runs per user session: a second start ends at once (exit code 0). The program
// folder is the executable's own folder; it holds "st.dat", the skin and the user's settings.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "facilities/archive/zip_error.h"
#include "forms/frame_form.h"
#include "platform/common/program_folder.h"
#include "platform/common/single_instance.h"
#include "platform/common/worker_thread.h"
#include "platform/host/platform_host.h"
#include "skin/canvas.h"
#include "skin/raster.h"

namespace {

using namespace marvis;

constexpr const char* kVersion = "marvis 0.1";

constexpr const char* kHelp =
    R"(usage: marvis [--platform virtual|qt] [--automation SOCKET] [--clock virtual|real]
       marvis --check-browsers | --help | --version

The shopping-rebate client. It checks the version the rebate site publishes (and hands over
to the updater "renova" beside it when they differ), then shows the login window.

  --platform virtual|qt   the desktop to run on: qt (real windows; the default with a display)
                          or virtual (headless, driven through automation)
  --automation SOCKET     serve the automation interface on this Unix socket
  --clock virtual|real    the virtual desktop's clock (virtual by default with automation)
  --start-programs        on the virtual desktop, programs the client starts really run
  --session DIR           on the virtual desktop, the folder standing for the desktop session
                          (its autostart entries); by default one in the runtime folder
  --linger MS             with automation, keep answering for the logs after the end until a
                          client sends "let_go" or MS milliseconds have passed
  --check-browsers        list the Firefox and Chromium windows on the X display and the page
                          address the client reads in each (the rebate of item pages works
                          there too), or say what to switch on when it reads none; then end
  --help, --version       print this text or the version, and end

Only one client runs per user: a second start ends at once.

Exit codes: 0 a normal end (also when another client already runs); 1 the data archive
"st.dat" in the program folder cannot be opened (its error is shown first); 2 a bad command
line or no desktop to run on.
)";

// The program's icon, drawn with the skin; none when it is missing.
platform::Image LoadIcon(const std::string& program_folder) {
  try {
    TRaster32 icon;
    LoadPngWithAlpha(icon, program_folder + "skin/marvis.png");
    return icon.ToImage();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (a == "--version") {
      std::cout << kVersion << "\n";
      return 0;
    }
    if (a == "--check-browsers") {
      try {
        std::cout << platform::BrowserCheck();
      } catch (const std::exception& e) {
        std::cerr << "marvis: " << e.what() << "\n";
      }
      return 0;
    }
  }
  platform::PlatformOptions options;
  try {
    options = platform::TakePlatformOptions(args);
    if (!args.empty()) throw std::invalid_argument("unexpected argument \"" + args[0] + "\"");
  } catch (const std::exception& e) {
    std::cerr << "marvis: " << e.what() << "\n" << kHelp;
    return 2;
  }

  // A running client holds the name until it ends; a second one leaves before any window.
  platform::SingleInstance one_copy("loOneCopy");
  if (!one_copy.Held()) return 0;

  // The browsers' engine will not start as root inside its sandbox, and ends the program;
  // root has nothing to protect from itself there. Decided before the desktop (and with it
  // the engine) starts; an explicit setting of the user's stands.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // The three browsers show pages of one site: one page process for them all keeps the
  // client's processes together at about 420 MB resident rather than 500.
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--renderer-process-limit=1", 0);

  options.text_renderer = DrawPlatformText;
  options.text_extent = PlatformTextExtent;
  try {
    platform::PlatformHost host(options, argc, argv);
    platform::Desktop& desktop = host.DesktopInUse();
    const std::string folder = platform::ProgramFolder();
    platform::Image icon = LoadIcon(folder);
    if (!icon.pixels.empty()) desktop.SetApplicationIcon(icon);

    auto frame = std::make_unique<Tfrm_Frameform>(
        desktop, TStartOptions{folder, platform::ProgramFileName(), icon, host.AutostartFolder()});
    try {
      frame->FormCreate();
    } catch (const EZipError& error) {
      // No data archive, no client: the user is told why, and nothing else is made.
      std::cerr << "marvis: " << error.what() << "\n";
      (void)desktop.StandardDialogs().ShowMessage(platform::kNoWindow, error.what(), "marvis",
                                                  platform::DialogButtons::Ok);
      desktop.RequestQuit(1);
      host.Linger();
      return 1;
    }
    const int code = desktop.Run();
    // A worker still blocked past the wait may use the shared objects: they stay, and the
    // process ends here.
    const bool released = frame->Release(std::chrono::seconds(2));
    host.Linger();
    if (!released) platform::EndProcessNow(code);
    return code;
  } catch (const std::exception& e) {
    std::cerr << "marvis: " << e.what() << "\n";
    return 2;
  }
}
