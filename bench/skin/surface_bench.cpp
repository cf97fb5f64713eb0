// The main window's surface under the pointer: one pointer move (hover tracking and the full
// repaint that follows) against the floor of the same work done by the simplest loops: the
// background copied once and every layer's pixels blended once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/common/codepage.h"
#include "platform/virtual/virtual_desktop.h"
#include "skin/canvas.h"
#include "skin/form.h"
#include "skin/images.h"

namespace {

using namespace marvis;

struct Host : platform::WindowListener {};

// The main window as the program builds it: the description plus its five text layers.
struct MainWindow {
  platform::VirtualDesktop desktop;
  Host host_listener;
  std::unique_ptr<platform::Window> host;
  TMyVclCommon vcl{std::filesystem::path(MARVIS_DIST_DIR) / "skin"};
  std::unique_ptr<TMyForm> form;

  MainWindow() {
    platform::WindowOptions options;
    options.bounds = Rect::FromSize(0, 0, 10, 10);
    host = desktop.MakeWindow(options, host_listener);
    vcl.LoadDescription("fMain.ini");
    vcl.SkinType = 1;
    vcl.SkinColor = 0xD27D2D;
    form = std::make_unique<TMyForm>(desktop, *host, vcl, nullptr);
    form->SetSkinFile(std::filesystem::path(MARVIS_DIST_DIR) / "skin/fMain.ini");
    const char* captions[][2] = {{"123", "商品名称--欢迎使用"},
                                 {"120", "价格：￥129.00"},
                                 {"120", "返现：￥9.26"},
                                 {"5", "用户名：张三"},
                                 {"130", "账户总余额：￥12.50"}};
    int tops[] = {41, 75, 93, 610, 610};
    for (int i = 0; i < 5; ++i) {
      auto& label = form->AddLayer<TMyLabel>();
      label.Font = TFont{platform::Utf8ToGbk("宋体"), 9, 0};
      label.Left = std::atoi(captions[i][0]);
      label.Top = tops[i];
      if (i == 0) {
        label.Width = 179, label.Height = 33;
        label.SetAutoSize(false);
      }
      label.SetCaption(platform::Utf8ToGbk(captions[i][1]));
    }
    form->Repaint();
  }
};

MainWindow& Window() {
  static MainWindow window;
  return window;
}

void BM_PointerMove(benchmark::State& state) {
  MainWindow& w = Window();
  int i = 0;
  for (auto _ : state) {
    // Back and forth over the go-shopping button and the tabs: hover changes every move.
    platform::Point p = (i++ % 2) ? platform::Point{150, 125} : platform::Point{50, 200};
    w.form->OnMouseMove(0, p);
    benchmark::DoNotOptimize(w.form->Repaint().Bits());
  }
  state.counters["layers"] = static_cast<double>(w.form->Layers().size());
}
BENCHMARK(BM_PointerMove);

// The floor: the background copied into the buffer, then one blended raster of each layer's
// size, by a plain per-pixel loop the compiler vectorises.
void BM_Floor(benchmark::State& state) {
  MainWindow& w = Window();
  TRaster32& background = w.form->Bitmap();
  std::vector<uint32_t> buffer(static_cast<size_t>(background.Width()) * background.Height());
  std::vector<std::pair<Rect, std::vector<uint32_t>>> layers;
  for (const auto& layer : w.form->Layers()) {
    Rect r = layer->Location();
    r.right = std::min(r.right, background.Width());
    r.bottom = std::min(r.bottom, background.Height());
    if (r.Empty()) continue;
    layers.emplace_back(
        r, std::vector<uint32_t>(static_cast<size_t>(r.Width()) * r.Height(), 0x80FFFFFF));
  }
  const int width = background.Width();
  for (auto _ : state) {
    std::memcpy(buffer.data(), background.Bits(), buffer.size() * 4);
    for (const auto& [r, pixels] : layers)
      for (int y = 0; y < r.Height(); ++y)
        BlendRow(&buffer[static_cast<size_t>(r.top + y) * width + r.left],
                 &pixels[static_cast<size_t>(y) * r.Width()], r.Width());
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_Floor);

// Prints the ratio of the two medians after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (medians_.count("BM_PointerMove") && medians_.count("BM_Floor"))
      std::printf("pointer move %.1f us, floor %.1f us, ratio %.2f\n",
                  medians_["BM_PointerMove"] / 1000, medians_["BM_Floor"] / 1000,
                  medians_["BM_PointerMove"] / medians_["BM_Floor"]);
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  args.push_back(repetitions.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
