// The updater's window on the virtual desktop, in this process, against a small local server
// that serves the version text and the package shaped as each case needs: the command line,
// the progress arithmetic, a whole update, its stops and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "deploy/package.h"
#include "facilities/archive_fixtures.h"
#include "platform/common/codepage.h"
#include "platform/common/profile.h"
#include "platform/virtual/virtual_desktop.h"
#include "skin/canvas.h"
#include "support/local_server.h"
#include "support/sandbox.h"
#include "updater/renova_rules.h"
#include "updater/renova_window.h"

namespace marvis::test {
namespace {

namespace fs = std::filesystem;
using platform::ControlInfo;

// Random bytes: a file that deflate cannot shrink below the archive's read chunks.
std::string Noise(size_t size, unsigned seed) {
  // The generator is seeded, so each seed gives the same bytes on every run. Each byte keeps only
  // the low eight bits of one draw.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Each test gets a fresh sandbox holding an installed program at v2.1 Build 300, plus a local
// server. The server's two routes read the fixture's fields at request time, so a test sets
// version_text_, package_ or delivery_ before calling Start and the next request sees the new
// values.
class RenovaTest : public ::testing::Test {
 protected:
  RenovaTest() {
    fs::create_directories(Program());
    // The [Edition] keys v and t are what the updater reports as the current version and the last
    // update date. A finished update rewrites both, as Version and the checks after a whole update
    // confirm.
    WriteFile(Program() / "Beta.ini", "[Edition]\r\nv=v2.1 Build 300\r\nt=2026-1-1\r\n");
    WriteFile(Program() / "marvis", "the old client");
    WriteFile(Program() / "skin" / "fMain.ini", "old description");
    server_.server().Get("/SoftConfig/renova/Beta.txt",
                         [this](const httplib::Request&, httplib::Response& response) {
                           // This runs on the server's thread, which is why the counter is atomic.
                           // Tests compare it with zero to tell whether the updater asked the site
                           // at all.
                           ++version_requests_;
                           response.set_content(version_text_, "text/plain");
                         });
    server_.server().Get(
        "/SoftConfig/renova/renova.zip",
        [this](const httplib::Request&, httplib::Response& response) { ServePackage(response); });
    // The routes are registered before the server starts, so no request can reach an unrouted
    // path.
    server_.Start();
  }
  ~RenovaTest() override {
    // A handler stalled in ServePackage blocks until it is released. Releasing it first lets that
    // connection end, so the download thread can finish when the form is destroyed next.
    ReleaseStall();
    // The form is destroyed here, in the body, because members are destroyed in reverse
    // declaration order. Otherwise the mutex, condition variable and served state declared after
    // form_ would be destroyed before the form, while a server handler serving its download may
    // still use them.
    form_.reset();
  }

  fs::path Program() const { return sandbox_ / "program"; }
  std::string Server() const { return server_.Url(""); }
  // This is the client's command line: the mark, the site address and the client's name, joined by
  // bars. Server() is the address for an empty path.
  std::string Parameter() const { return "marvistohub|" + Server() + "|marvis"; }

  // The package: the folder `files` packed as the deployment tool packs it.
  void PackageFolder(const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& password = Tfrm_renova::kPackagePassword) {
    const fs::path folder = sandbox_ / "new-version";
    // The folder is cleared first, so files from an earlier call never end up in the next package.
    fs::remove_all(folder);
    for (const auto& [name, content] : files)
      WriteFile(folder / name, content);
    std::ostringstream warnings;
    // Packing warnings are collected and dropped. package_ then holds the exact bytes the package
    // route serves.
    deploy::PackageFolder(folder, sandbox_ / "package.zip", password, warnings);
    package_ = ReadFile(sandbox_ / "package.zip");
  }

  // Starts the updater as the client would.
  TRenovaStartResult Start(std::vector<std::string> parameters) {
    form_ = std::make_unique<Tfrm_renova>(
        desktop_, TRenovaStart{Program().string() + "/", std::move(parameters)});
    const TRenovaStartResult result = form_->FormCreate();
    // Only a Started result shows the window. Other results leave the form unshown, and End still
    // destroys it.
    if (result == TRenovaStartResult::Started) form_->Show();
    return result;
  }
  // The window's end, as the close box or the exit button brings it.
  void End() { form_.reset(); }

  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    // done() reads window state, so it is checked between rounds of message processing. The
    // deadline turns a hung update into a false result instead of a hung test.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // It sleeps only when no message was pending, so a busy queue drains without delay and an
      // idle wait does not spin.
      if (desktop_.ProcessPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::string State(const std::string& control, const std::string& key) {
    for (const ControlInfo& c : desktop_.DescribeControls(form_->Form().Handle()))
      if (c.name == control)
        for (const auto& [k, v] : c.state)
          if (k == key) return v;
    return "<none>";
  }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::istringstream text(State("M_log", "lines"));
    // The log holds text in the program's code page. Converting each line to UTF-8 lets tests
    // compare it with this file's UTF-8 literals.
    for (std::string line; std::getline(text, line);)
      lines.push_back(platform::GbkToUtf8(line));
    return lines;
  }
  bool Logged(const std::string& utf8) {
    const std::vector<std::string> lines = Log();
    return std::find(lines.begin(), lines.end(), utf8) != lines.end();
  }
  bool LoggedStartingWith(const std::string& utf8) {
    for (const std::string& line : Log())
      if (line.rfind(utf8, 0) == 0) return true;
    return false;
  }
  size_t ClientStarts() {
    size_t starts = 0;
    for (const platform::ShellRecord& r : desktop_.ShellLog())
      starts += r.verb == "start" && r.target == (Program() / "marvis").string();
    return starts;
  }
  std::string Version() {
    // Gives an empty string when the key is missing.
    return platform::Profile::FromFile(Program() / "Beta.ini").ReadString("Edition", "v", "");
  }

  // A package served whole, cut short, or stalled halfway until ReleaseStall.
  enum class Delivery { Whole, Truncated, Stalled };
  void ServePackage(httplib::Response& response) {
    // The package and delivery mode are copied when the request arrives, and the provider captures
    // those copies. A test that changes them later does not alter a response already under way.
    const std::string bytes = package_;
    const Delivery delivery = delivery_;
    response.set_content_provider(
        bytes.size(), "application/zip",
        [this, bytes, delivery](size_t offset, size_t, httplib::DataSink& sink) {
          // Whole serves every byte; the other two modes serve only the first half. Example: with
          // a 1,000,000-byte package, half is 500,000. Seven 64 KiB chunks reach 458,752, the
          // eighth is cut to 41,248 bytes, and the next call at offset 500,000 stops.
          const size_t half = bytes.size() / 2;
          if (delivery != Delivery::Whole && offset >= half) {
            if (delivery == Delivery::Truncated) return false;  // the connection goes
            std::unique_lock lock(stall_mutex_);
            // stalled_ tells the test that the download reached the middle. The wait returns only
            // after ReleaseStall, and returning false then ends the connection without sending the
            // rest.
            stalled_ = true;
            stall_cv_.wait(lock, [this] { return released_; });
            return false;
          }
          const size_t end = delivery == Delivery::Whole ? bytes.size() : half;
          // Each call sends at most 64 KiB and never goes past end.
          const size_t size = std::min<size_t>(64 * 1024, end - offset);
          return sink.write(bytes.data() + offset, size);
        });
  }
  void ReleaseStall() {
    std::lock_guard lock(stall_mutex_);
    // released_ is never cleared, so any request reaching the stall after this returns at once
    // instead of waiting.
    released_ = true;
    stall_cv_.notify_all();
  }
  bool Stalled() {
    std::lock_guard lock(stall_mutex_);
    return stalled_;
  }

  Sandbox sandbox_;
  LocalServer server_;
  platform::VirtualDesktop desktop_{[] {
    platform::VirtualConfig config;
    config.text_renderer = DrawPlatformText;
    config.text_extent = PlatformTextExtent;
    return config;
  }()};
  // It is destroyed explicitly in the destructor body and in End. Each Start replaces it.
  std::unique_ptr<Tfrm_renova> form_;
  // The text has two lines, version then date. The date becomes Beta.ini's t after a whole update,
  // and cutting the text to one line makes Start return NoVersion.
  std::string version_text_ = "v2.2 Build 400\r\n2026-12-12\r\n";
  std::string package_;
  Delivery delivery_ = Delivery::Whole;
  // It is written by the server's handler thread and read by the test thread.
  std::atomic<int> version_requests_{0};
  std::mutex stall_mutex_;
  std::condition_variable stall_cv_;
  // Both flags are guarded by stall_mutex_.
  bool stalled_ = false;
  bool released_ = false;
};

TEST(RenovaRules, TheParameterSplitsAtEveryBarAndKeepsATrailingPartOnlyWhenNotEmpty) {
  struct Case {
    const char* parameter;
    std::vector<std::string> parts;
  };
  // A bar always splits, so two bars in a row give an empty part. Only a trailing empty part is
  // dropped: "|" gives one empty part, not two, and an empty parameter gives none.
  const Case cases[] = {
      {"marvistohub|http://h:1|marvis", {"marvistohub", "http://h:1", "marvis"}},
      {"marvistohub||marvis", {"marvistohub", "", "marvis"}},
      {"marvistohub|http://h:1", {"marvistohub", "http://h:1"}},
      {"marvistohub|http://h:1|", {"marvistohub", "http://h:1"}},
      {"marvistohub|a|b|c", {"marvistohub", "a", "b", "c"}},
      {"", {}},
      {"|", {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitParameter(c.parameter), c.parts) << c.parameter;
}

TEST(RenovaRules, ProgressIsShownInHundredsOfKilobytes) {
  struct Case {
    uint32_t bytes, total;
    int max, position;
    const char* label;
  };
  // The label shows bytes shifted right by ten, so 100000 gives 97. max and position are those
  // kilobytes divided by 100, remainder dropped: 97 gives 0, 2048 gives 20, 512 gives 5, and
  // 4194303 gives 41943.
  const Case cases[] = {
      {100000, 100000, 0, 0, "97KB /97KB"},
      {1048576, 1048576, 10, 10, "1024KB /1024KB"},
      {524288, 2097152, 20, 5, "512KB /2048KB"},
      {0, 0, 0, 0, "0KB /0KB"},
      {4294967295u, 4294967295u, 41943, 41943, "4194303KB /4194303KB"},
  };
  for (const Case& c : cases) {
    const TProgressView view = ProgressFor(c.bytes, c.total);
    EXPECT_EQ(view.max, c.max) << c.bytes;
    EXPECT_EQ(view.position, c.position) << c.bytes;
    EXPECT_EQ(view.label, c.label);
  }
}

TEST(RenovaRules, VersionTextLinesEndInAnyOfTheThreeWays) {
  // A final line ending adds no empty line, and empty text gives no lines at all.
  EXPECT_EQ(TextLines("v2\r\n2011-9-9\r\n"), (std::vector<std::string>{"v2", "2011-9-9"}));
  EXPECT_EQ(TextLines("v2\n2011\rmore"), (std::vector<std::string>{"v2", "2011", "more"}));
  EXPECT_EQ(TextLines("v2"), std::vector<std::string>{"v2"});
  EXPECT_EQ(TextLines(""), std::vector<std::string>{});
}

TEST_F(RenovaTest, OnlyTheClientsCommandLineStartsAnUpdate) {
  struct Case {
    const char* label;
    std::vector<std::string> parameters;
    TRenovaStartResult result;
    bool asks_the_site;
  };
  const std::string site = Server();
  // The mark is compared case-sensitively. An empty site part ends at NoVersion before any
  // request, and parts beyond the third are ignored.
  const Case cases[] = {
      {"no parameter", {}, TRenovaStartResult::NotFromClient, false},
      {"the mark in another case",
       {"Marvistohub|" + site + "|marvis"},
       TRenovaStartResult::NotFromClient,
       false},
      {"an empty server part", {"marvistohub||marvis"}, TRenovaStartResult::NoVersion, false},
      {"extra parts", {"marvistohub|" + site + "|marvis|more"}, TRenovaStartResult::Started, true},
  };
  // A package is served for the case that starts, so its download has something to fetch.
  PackageFolder({{"marvis", "the new client"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The counter is reset for each case, so the check reads only that start's requests.
    version_requests_ = 0;
    EXPECT_EQ(Start(c.parameters), c.result);
    EXPECT_EQ(version_requests_ > 0, c.asks_the_site);
    End();
  }

  // The third part missing: the list's error in the log, nothing asked, no download.
  version_requests_ = 0;
  ASSERT_EQ(Start({"marvistohub|" + site}), TRenovaStartResult::Started);
  // With only two parts, the third is read anyway, and the out-of-range index is logged as the
  // only line. No request and no download thread follow.
  EXPECT_EQ(Log(), std::vector<std::string>{"List index out of bounds (2)"});
  EXPECT_EQ(version_requests_, 0);
  EXPECT_EQ(form_->DownloadThread(), nullptr);
  End();

  // A version text of one line: nothing to update to.
  version_text_ = "v2.2 Build 400\r\n";
  EXPECT_EQ(Start({Parameter()}), TRenovaStartResult::NoVersion);
}

TEST_F(RenovaTest, AnUpdateReplacesTheFilesRecordsTheVersionAndStartsTheClient) {
  // A file far larger than the archive's chunks, in a folder.
  const std::string big = Noise(3 << 20, 7);
  PackageFolder(
      {{"marvis", "the new client"}, {"skin/fMain.ini", "new description"}, {"skin/big.jpg", big}});
  ASSERT_EQ(Start({Parameter()}), TRenovaStartResult::Started);
  // Exit stays disabled for the whole run, and its enabling is the sign that the update finished.
  EXPECT_EQ(State("B_Exit", "enabled"), "0");
  ASSERT_TRUE(PumpUntil([&] { return State("B_Exit", "enabled") == "1"; }));

  // The first three lines show Beta.ini's version, the served version and Beta.ini's old date. The
  // entries follow with backslashes as separators, and the last line is the success line that the
  // failure cases check is absent.
  const std::vector<std::string> expected = {"当前版本：v2.1 Build 300",
                                             "最新版本：v2.2 Build 400",
                                             "最后更新时间：2026-1-1",
                                             "开始下载软件更新包...",
                                             "更新包下载完毕...",
                                             "开始解压更新包...",
                                             "marvis",
                                             "skin\\big.jpg",
                                             "skin\\fMain.ini",
                                             "更新软件成功..."};
  EXPECT_EQ(Log(), expected);
  // This is ProgressFor's arithmetic for the final report: the label shows the package size in
  // kilobytes on both sides, and the bar's max is those kilobytes divided by 100.
  const uint32_t kb = static_cast<uint32_t>(package_.size()) >> 10;
  EXPECT_EQ(State("L_Pos", "caption"), std::to_string(kb) + "KB /" + std::to_string(kb) + "KB");
  EXPECT_EQ(State("Live_Progress", "max"), std::to_string(kb / 100));
  EXPECT_EQ(ReadFile(Program() / "marvis"), "the new client");
  EXPECT_EQ(ReadFile(Program() / "skin" / "big.jpg"), big);
  EXPECT_EQ(Version(), "v2.2 Build 400");
  EXPECT_EQ(platform::Profile::FromFile(Program() / "Beta.ini").ReadString("Edition", "t", ""),
            "2026-12-12");
  EXPECT_EQ(ClientStarts(), 1u);
  // The downloaded package stays in the program folder while the window is open and is gone once
  // the window ends.
  EXPECT_TRUE(fs::exists(Program() / Tfrm_renova::kPackageFile));

  // The exit button starts the client again (a second one ends by itself) and ends the run.
  form_->B_ExitClick();
  EXPECT_TRUE(desktop_.QuitRequested());
  EXPECT_EQ(ClientStarts(), 2u);
  End();
  EXPECT_FALSE(fs::exists(Program() / Tfrm_renova::kPackageFile));
}

TEST_F(RenovaTest, ClosingDuringTheDownloadStartsNothingAndLeavesNoPackage) {
  PackageFolder({{"marvis", "the new client"}, {"skin/big.jpg", Noise(1 << 20, 3)}});
  // The server stops sending halfway and waits, leaving the download in progress.
  delivery_ = Delivery::Stalled;
  ASSERT_EQ(Start({Parameter()}), TRenovaStartResult::Started);
  ASSERT_TRUE(PumpUntil([&] { return Stalled(); }));
  // While the download runs, the close request answers false.
  ASSERT_TRUE(form_->OnCloseRequest() == false);
  End();  // waits for the download thread, which stops at its next report
  // Nothing reaches the program folder: there is no package file, the client keeps its old bytes
  // and Beta.ini keeps its old version.
  EXPECT_FALSE(fs::exists(Program() / Tfrm_renova::kPackageFile));
  EXPECT_EQ(ClientStarts(), 0u);
  EXPECT_EQ(ReadFile(Program() / "marvis"), "the old client");
  EXPECT_EQ(Version(), "v2.1 Build 300");
}

TEST_F(RenovaTest, ABrokenRoadIsLoggedAndChangesNothingThatWouldStartALoop) {
  struct Case {
    const char* label;
    std::function<void()> arrange;
    const char* logged;  // the start of the last line
  };
  // Each case breaks a different step: unpacking something that is not an archive, a download cut
  // at the half, a wrong password, and an entry larger than any disk.
  const Case cases[] = {
      {"a package that is not an archive",
       [&] { package_ = "<html><body>Service unavailable</body></html>"; }, "解压更新包失败："},
      {"a download cut short",
       [&] {
         PackageFolder({{"marvis", "the new client"}, {"skin/big.jpg", Noise(1 << 20, 5)}});
         delivery_ = Delivery::Truncated;
       },
       "下载更新包失败（0x"},
      {"a package made with another password",
       [&] {
         PackageFolder({{"marvis", "the new client"}}, "another");
       },
       "更新未完成："},
      {"a package larger than the disk's free space",
       [&] {
         RawArchive raw;
         RawArchive::Record record = raw.AddLocal("marvis", "x");
         // The single entry records an uncompressed size of 2^50 bytes while holding one byte of
         // data, so the space check refuses it.
         record.uncompressed = uint64_t{1} << 50;
         raw.List(record);
         raw.Write(sandbox_ / "huge.zip");
         package_ = ReadFile(sandbox_ / "huge.zip");
       },
       "解压更新包失败：Not enough free space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // delivery_ is reset because the cut-short case leaves it at Truncated for the cases after it.
    delivery_ = Delivery::Whole;
    c.arrange();
    ASSERT_EQ(Start({Parameter()}), TRenovaStartResult::Started);
    // The password prompts (one per entry) are cancelled: the virtual desktop's dialogs take
    // their default at once.
    ASSERT_TRUE(PumpUntil([&] { return LoggedStartingWith(c.logged); }))
        << (Log().empty() ? "(nothing logged)" : Log().back());
    // Exit stays disabled after a failure.
    EXPECT_EQ(State("B_Exit", "enabled"), "0");
    EXPECT_FALSE(Logged("更新软件成功..."));
    EXPECT_EQ(ReadFile(Program() / "marvis"), "the old client");
    EXPECT_EQ(Version(), "v2.1 Build 300") << "the version changes only with every file in place";
    EXPECT_EQ(ClientStarts(), 0u);
    End();
    // The package file is removed when the window ends, also after a failure.
    EXPECT_FALSE(fs::exists(Program() / Tfrm_renova::kPackageFile));
  }
}

}  // namespace
}  // namespace marvis::test
