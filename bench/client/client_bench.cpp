// The client against the local reference site, on the virtual desktop and (with --qt, under
// xvfb-run) on the Qt desktop:
//   - start to login window shown: the data archive, the shared services, the version check,
//     the main window (its browsers included) and the login window up to its first showing;
//   - the login's round trip: the form post and the two account pages (three requests);
//   - one lookup: from the hover timer's tick that sees a new item address to the popup's
//     labels showing that item (the signed request to the local gateway, the answer, one repaint);
//   - the hover timer's tick while the pointer rests on a browser (its CPU share of one core is
//     this time over the 80 ms interval);
//   - one move of the main window hosted in the skin picture window while a skin is cut: the
//     picture under it copied onto its background and the surface repainted (virtual desktop:
//     the move reaches the window at once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "facilities/password/saved_password.h"
#include "forms/frame_form.h"
#include "forms/main_window.h"
#include "forms/takeshop_window.h"
#include "platform/common/codepage.h"
#include "platform/virtual/virtual_desktop.h"
#include "site/deployment.h"
#include "site/site_data.h"
#include "skin/canvas.h"
#include "support/sandbox.h"
#include "support/site_process.h"
#include "workers/get_user_info.h"
#ifdef MARVIS_BENCH_QT
#include "platform/qt/qt_backend.h"
#endif

namespace {

using namespace marvis;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kDist(MARVIS_DIST_DIR);
bool g_qt = false;

// One reference site and one program folder for the whole run.
struct Environment {
  test::Sandbox sandbox;
  test::SiteProcess site;
  fs::path program = sandbox / "program";
  Environment() {
    fs::create_directories(program);
    fs::copy(kDist / "skin", program / "skin", fs::copy_options::recursive);
    fs::copy_file(kDist / "Beta.ini", program / "Beta.ini");
    site::WriteSiteStdat(program / "st.dat", site::LoadSiteData(kDist / "site/demo-data.json"),
                         site.Home());
  }
  std::string Folder() const { return program.string() + "/"; }
  // "Config.ini" with the demo account saved for an automatic login, or without.
  void Config(bool auto_login) const {
    std::string text = "[SkinConfig]\r\nSkinType=1\r\nSkinColor=13794605\r\n";
    if (auto_login)
      text +=
          "[UserInfo]\r\nUserName=" +
          DesEncryptToHex(platform::Utf8ToGbk("张三"), kSavedPasswordKeyText) +
          "\r\nUserPass=" + DesEncryptToHex(platform::Utf8ToGbk("密码123"), kSavedPasswordKeyText) +
          "\r\nAutoLogin=1\r\n";
    test::WriteFile(program / "Config.ini", text);
  }
};

// Ended in main, before the statics go, so the site process does not outlive the run.
std::unique_ptr<Environment> g_environment;
Environment& Env() {
  if (!g_environment) g_environment = std::make_unique<Environment>();
  return *g_environment;
}

int g_argc = 1;
char g_program[] = "client_bench";
char* g_argv[] = {g_program, nullptr};

// Made with the first Qt desktop and ended in main, so that the Qt application outlives every
// desktop of the run and is not left to the statics' end.
std::unique_ptr<platform::Desktop> g_qt_keeper;

// A desktop of the backend under measurement.
struct Desktop {
  std::unique_ptr<platform::Desktop> desktop;
  platform::AutomationTarget* target = nullptr;
  platform::VirtualDesktop* virtual_desktop = nullptr;
  Desktop() {
#ifdef MARVIS_BENCH_QT
    if (g_qt) {
      if (!g_qt_keeper) g_qt_keeper = platform::CreateQtBackend(g_argc, g_argv).desktop;
      platform::QtBackend backend = platform::CreateQtBackend(g_argc, g_argv);
      target = backend.target;
      desktop = std::move(backend.desktop);
      return;
    }
#endif
    platform::VirtualConfig config;
    config.text_renderer = DrawPlatformText;
    config.text_extent = PlatformTextExtent;
    auto made = std::make_unique<platform::VirtualDesktop>(config);
    virtual_desktop = made.get();
    target = made.get();
    desktop = std::move(made);
  }
  // Serves the desktop until `done` holds.
  void PumpUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done() && Clock::now() < deadline) {
      if (virtual_desktop) {
        if (virtual_desktop->ProcessPending() == 0) std::this_thread::yield();
      } else {
        desktop->ServeQueued();
      }
    }
  }
};

TStartOptions Options() {
  return {Env().Folder(), "marvis", {}, Env().sandbox / "autostart"};
}

void BM_StartToLoginShown(benchmark::State& state) {
  Env().Config(false);
  for (auto _ : state) {
    Desktop d;
    Tfrm_Frameform frame(*d.desktop, Options());
    Clock::time_point shown;
    // The first thing the login window's modal loop does after showing it.
    d.desktop->Defer([&] {
      shown = Clock::now();
      d.desktop->RequestQuit(0);
    });
    const Clock::time_point start = Clock::now();
    frame.FormCreate();
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    (void)frame.Release(std::chrono::seconds(5));
  }
}
BENCHMARK(BM_StartToLoginShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoginRoundTrip(benchmark::State& state) {
  platform::VirtualDesktop desktop;
  TCommon common(Env().Folder(), nullptr);
  for (auto _ : state) {
    // Not started: its requests are made here, one after another, as its thread makes them.
    TGetUserInfo worker(desktop, common, platform::kNoWindow, platform::Utf8ToGbk("密码123"),
                        "张三", Env().site.Home());
    if (worker.CheckLogin() != "Login") state.SkipWithError("the login failed");
    worker.ReadUserCenter();
    worker.ReadRecomUrl();
    benchmark::DoNotOptimize(worker.Account().UserId);
  }
}
BENCHMARK(BM_LoginRoundTrip)->Unit(benchmark::kMicrosecond);

// A client logged in (automatically) with its popup made, and the pointer resting on a browser
// that shows an item page: another program's on the virtual desktop, the main window's own on Qt.
struct LoggedIn {
  Desktop d;
  std::unique_ptr<Tfrm_Frameform> frame;
  Tfrm_Main* main = nullptr;
  platform::WindowHandle foreign = platform::kNoWindow;
  platform::Browser* own = nullptr;

  LoggedIn() {
    Env().Config(true);
    frame = std::make_unique<Tfrm_Frameform>(*d.desktop, Options());
    frame->FormCreate();
    d.PumpUntil([&] { return frame->MainWindow() && frame->MainWindow()->Takeshop(); });
    main = frame->MainWindow();
    const std::string entry =
        Env().site.Home() + "/s.click.demo-market.test/t?e=1&pid=mm_47109365_0_0";
    if (d.virtual_desktop) {
      foreign = d.virtual_desktop->AddForeignWindow(platform::Rect::FromSize(20, 100, 600, 500),
                                                    "Internet Explorer_Server", entry, "");
      d.target->MouseMove({300, 300});
    } else {
      own = &main->web_hotshang();
      Show(entry);
      const platform::Rect at = main->Form().Bounds();
      d.target->MouseMove({at.left + 150, at.top + 400});
    }
    main->trm_GetIe().Stop();  // the benchmark ticks it
    main->trm_GetIeTimer();
  }
  ~LoggedIn() { (void)frame->Release(std::chrono::seconds(5)); }

  // The browser under the pointer goes to `address` (on Qt: and has loaded it).
  void Show(const std::string& address) {
    if (d.virtual_desktop) {
      d.virtual_desktop->ChangeForeignWindow(foreign, std::nullopt, address);
      return;
    }
    own->Navigate(address);
    d.PumpUntil([&] { return own->LocationUrl().find(address) == 0; });
  }
  std::string Price() {
    for (const platform::ControlInfo& c : main->Takeshop()->Surface().DescribeControls())
      if (c.name == "L_JiaGe")
        for (const auto& [key, value] : c.state)
          if (key == "caption") return value;
    return {};
  }
};

void BM_LookupToPopup(benchmark::State& state) {
  LoggedIn client;
  const std::string items[] = {"36620918427", "42019385772"};  // 199.00 and 89.00
  const std::string prices[] = {platform::Utf8ToGbk("价格：199.00 RMB"),
                                platform::Utf8ToGbk("价格：89.00 RMB")};
  size_t n = 0;
  for (auto _ : state) {
    const size_t i = n++ % 2;
    state.PauseTiming();
    client.Show(Env().site.Home() + "/item.demo-market.test/item.htm?id=" + items[i] +
                "&ali_trackid=2:mm_47109365_0_0:1");
    state.ResumeTiming();
    client.main->trm_GetIeTimer();
    client.d.PumpUntil([&] { return client.Price() == prices[i]; });
    if (client.Price() != prices[i]) state.SkipWithError("the popup did not show the item");
  }
}
BENCHMARK(BM_LookupToPopup)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_HoverTickResting(benchmark::State& state) {
  LoggedIn client;
  for (auto _ : state)
    client.main->trm_GetIeTimer();
}
BENCHMARK(BM_HoverTickResting)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_HostedMainWindowMove(benchmark::State& state) {
  if (g_qt) {
    state.SkipWithError("measured on the virtual desktop, where a move reaches the window at once");
    return;
  }
  LoggedIn client;
  client.main->StartSkinEdit((kDist / "site" / "demo-photo.jpg").string());
  if (!client.main->EditMode()) state.SkipWithError("the edit did not start");
  const int width = client.main->Width(), height = client.main->Height();
  int step = 0;
  for (auto _ : state) {
    const int left = 10 + step++ % 300;
    client.main->Form().SetBounds(platform::Rect::FromSize(left, 20, width, height));
    benchmark::DoNotOptimize(client.main->Surface().Repaint().Bits());
  }
  state.counters["width"] = width;
  state.counters["height"] = height;
}
BENCHMARK(BM_HostedMainWindowMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--qt") == 0) {
      g_qt = true;
      for (int j = i; j + 1 < argc; ++j)
        argv[j] = argv[j + 1];
      --argc;
      break;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_qt_keeper.reset();
  g_environment.reset();
  return 0;
}
