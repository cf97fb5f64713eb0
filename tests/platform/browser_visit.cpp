// Visits one address in a browser of the Qt desktop and ends, as one run of the program
// would: the tests of what browsers keep across runs start it twice.
//
//   qt_browser_visit ADDRESS FINAL_ADDRESS
//
// Exits 0 once the browser shows FINAL_ADDRESS (the page moves there when it has loaded), 2
// when it has not within 30 seconds.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/qt/qt_backend.h"

using namespace marvis::platform;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qt_browser_visit ADDRESS FINAL_ADDRESS\n");
    return 1;
  }
  QtBackend backend = CreateQtBackend(argc, argv);
  Desktop& desktop = *backend.desktop;
  WindowListener listener;
  WindowOptions options;
  options.bounds = Rect::FromSize(0, 0, 400, 300);
  auto window = desktop.MakeWindow(options, listener);
  window->Show();
  auto browser = desktop.MakeBrowser(*window, "web");
  browser->SetBounds(Rect::FromSize(0, 0, 400, 300));
  browser->Show();
  browser->Navigate(argv[1]);
  const std::string final_address = argv[2];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (browser->LocationUrl() != final_address && std::chrono::steady_clock::now() < deadline) {
    desktop.ServeQueued();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool reached = browser->LocationUrl() == final_address;
  std::printf("%s\n", browser->LocationUrl().c_str());
  // Everything goes in order, as at the program's end: the browser, its window, the desktop.
  browser.reset();
  window.reset();
  backend.desktop.reset();
  return reached ? 0 : 2;
}
