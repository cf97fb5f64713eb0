// renova: the updater. The client starts it with one parameter when the rebate site publishes
// a version other than the installed one; it downloads the update package, unpacks it into the
// program folder (its own executable's folder), records the new version and starts the client
// again.
//
//   renova "marvistohub|<site address>|<client file name>"
//          [--platform virtual|qt] [--automation SOCKET] [--clock virtual|real]
#include <iostream>
#include <string>
#include <vector>

#include "platform/common/program_folder.h"
#include "platform/host/platform_host.h"
#include "skin/canvas.h"
#include "updater/renova_window.h"

namespace {

using namespace marvis;

constexpr const char* kHelp =
    R"(usage: renova "marvistohub|SITE|CLIENT" [--platform virtual|qt] [--automation SOCKET]
              [--clock virtual|real] [--start-programs] [--linger MS]
       renova --help

The updater. The client starts it when the rebate site SITE publishes another version: it
downloads SITE/SoftConfig/renova/renova.zip into its own folder, unpacks it there, records the
new version in "Beta.ini" and starts the client CLIENT (a file name in the same folder) again.
Every step is a line in its window.

  --platform virtual|qt   the desktop to run on: qt (the default with a display) or virtual
  --automation SOCKET     serve the automation interface on this Unix socket
  --clock virtual|real    the virtual desktop's clock (virtual by default with automation)
  --start-programs        on the virtual desktop, the client it starts really runs
  --linger MS             with automation, keep answering for the logs after the end until a
                          client sends "let_go" or MS milliseconds have passed
  --help                  print this text and end

Exit codes: 0 the window was closed, or the parameter is not the client's (nothing is done);
1 the site's version could not be read (nothing is done); 2 a bad command line or no desktop
to run on.
)";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    }
  platform::PlatformOptions options;
  try {
    options = platform::TakePlatformOptions(args);
    if (args.size() > 1) throw std::invalid_argument("one parameter only");
  } catch (const std::exception& e) {
    std::cerr << "renova: " << e.what() << "\n" << kHelp;
    return 2;
  }
  // The virtual desktop draws the window's texts with the skin's renderer.
  options.text_renderer = DrawPlatformText;
  options.text_extent = PlatformTextExtent;
  try {
    platform::PlatformHost host(options, argc, argv);
    platform::Desktop& desktop = host.DesktopInUse();
    int code = 0;
    {
      Tfrm_renova form(desktop, TRenovaStart{platform::ProgramFolder(), args});
      switch (form.FormCreate()) {
        case TRenovaStartResult::Started:
          form.Show();
          code = desktop.Run();
          break;
        case TRenovaStartResult::NotFromClient:
          std::cerr << "renova: started by the client only (see --help); nothing to do\n";
          break;
        case TRenovaStartResult::NoVersion:
          std::cerr << "renova: the site's version could not be read; nothing to do\n";
          code = 1;
          break;
      }
    }
    host.Linger();
    return code;
  } catch (const std::exception& e) {
    std::cerr << "renova: " << e.what() << "\n";
    return 2;
  }
}
