// The hover look-up on another program's browser window, as the main window's 80 ms timer
// makes it: the X window under the pointer, its class name and its page address (AT-SPI).
// Run by bench/browsers/run.sh, which shows a page in Firefox and rests the pointer on it;
// MARVIS_BENCH_POINT="x,y" says where.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/qt/atspi_pages.h"
#include "platform/qt/foreign_browser_rules.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/x11_clients.h"

namespace marvis::platform {
namespace {

Point BenchPoint() {
  Point p{200, 400};
  if (const char* text = std::getenv("MARVIS_BENCH_POINT")) std::sscanf(text, "%d,%d", &p.x, &p.y);
  return p;
}

// One Qt desktop for the run: the program's own X connection.
Desktop& TheDesktop() {
  static int argc = 1;
  static char name[] = "foreign_browser_bench";
  static char* argv[] = {name, nullptr};
  static QtBackend backend = CreateQtBackend(argc, argv);
  return *backend.desktop;
}

// The timer's whole path on a page already read: what a resting pointer costs a tick (the bus
// is asked again only every half second, which this includes in its share).
void BM_HoverKept(benchmark::State& state) {
  Desktop& desktop = TheDesktop();
  const Point p = BenchPoint();
  const WindowHandle first = desktop.WindowFromPoint(p);
  if (desktop.ClassName(first) != "Internet Explorer_Server" || !desktop.BrowserAddress(first)) {
    state.SkipWithError("no browser page under MARVIS_BENCH_POINT");
    return;
  }
  for (auto _ : state) {
    const WindowHandle window = desktop.WindowFromPoint(p);
    benchmark::DoNotOptimize(desktop.ClassName(window));
    benchmark::DoNotOptimize(desktop.BrowserAddress(window));
  }
}
BENCHMARK(BM_HoverKept)->Unit(benchmark::kMillisecond);

// The kept frame asked again (its showing document, that document's address), as after the
// window's title changed or every half second.
void BM_LookupConfirm(benchmark::State& state) {
  TheDesktop();
  const Point p = BenchPoint();
  AtspiPages pages(std::chrono::milliseconds(1000), std::chrono::milliseconds(0));
  const std::optional<X11Client> client = X11ClientAt(QtX11Connection(), p);
  const BrowserKind kind =
      client ? BrowserKindOf(client->instance, client->wm_class) : BrowserKind::None;
  if (!client || !pages.Address(*client, kind)) {
    state.SkipWithError("no page address under MARVIS_BENCH_POINT");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(pages.Address(*client, kind));
    if (!pages.LastWasCached()) state.SkipWithError("the kept frame was not used");
  }
}
BENCHMARK(BM_LookupConfirm)->Unit(benchmark::kMillisecond);

// A first look at a window: the walk from the accessibility bus's desktop to the document.
void BM_LookupCold(benchmark::State& state) {
  TheDesktop();
  const Point p = BenchPoint();
  AtspiPages pages;
  for (auto _ : state) {
    pages.Forget();
    const std::optional<X11Client> client = X11ClientAt(QtX11Connection(), p);
    if (!client) {
      state.SkipWithError("no window under MARVIS_BENCH_POINT");
      return;
    }
    const std::optional<std::string> address =
        pages.Address(*client, BrowserKindOf(client->instance, client->wm_class));
    if (!address) {
      state.SkipWithError("no page address");
      return;
    }
  }
}
BENCHMARK(BM_LookupCold)->Unit(benchmark::kMillisecond);

// The X part alone: from the root down to the client window, with its details.
void BM_WindowUnderPointer(benchmark::State& state) {
  TheDesktop();
  const Point p = BenchPoint();
  for (auto _ : state)
    benchmark::DoNotOptimize(X11ClientAt(QtX11Connection(), p));
}
BENCHMARK(BM_WindowUnderPointer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marvis::platform

BENCHMARK_MAIN();
