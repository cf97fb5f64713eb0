/*
 * Builds and drives the updater's window. The constructor lays out the controls. FormCreate checks
 * the client's parameter, fetches the site's version text and starts the download thread. The
 * thread's handlers then carry the work through progress, extraction and the success step. Work on
 * the worker reaches the window only through Log's deferred lines or the success step's
 * synchronized block. The destructor frees the thread before anything the worker touches.
 */
#include "updater/renova_window.h"

#include <cstdio>
#include <filesystem>

#include "facilities/http/http_client.h"
#include "platform/common/codepage.h"
#include "platform/common/files.h"
#include "platform/common/png_codec.h"
#include "platform/common/profile.h"
#include "updater/renova_rules.h"

namespace marvis {

extern const unsigned char kRenovaBannerPng[];
extern const std::size_t kRenovaBannerPng_size;

namespace {

using platform::Rect;

std::string Gbk(const char* utf8) {
  return platform::Utf8ToGbk(utf8);
}

// These are the bar's range before the first progress report; ProgressReport then replaces both
// with ProgressFor's 100 KB units.
constexpr int kProgressMax = 1000;
constexpr int kProgressStart = 10;
constexpr long kVersionTimeoutMs = 20000;
// Every entry of the package, folders and hidden files included.
constexpr uint32_t kAllEntries = 10431;

platform::WindowOptions RenovaOptions() {
  platform::WindowOptions options;
  options.name = "Tfrm_renova";
  options.caption = Gbk("自动升级");
  options.borderless = false;
  options.bounds = Rect::FromSize(419, 222, 439, 302);
  return options;
}

platform::FontInfo Font(const char* face_utf8, int pixels) {
  platform::FontInfo font;
  font.face = Gbk(face_utf8);
  font.size_pixels = pixels;
  return font;
}

// Prints the code's bits as eight uppercase hex digits, so E_ABORT prints as 0x80004004 rather
// than as a negative number.
std::string Hex(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

}  // namespace

Tfrm_renova::Tfrm_renova(platform::Desktop& desktop, TRenovaStart start)
    : desktop_(desktop),
      program_folder_(std::move(start.program_folder)),
      parameters_(std::move(start.parameters)) {
  window_ = desktop.MakeWindow(RenovaOptions(), *this);
  const platform::FontInfo window_font = Font("MS Sans Serif", 11);
  const platform::FontInfo label_font = Font("新宋体", 12);
  auto place = [](platform::StandardControl& control, Rect bounds, const platform::FontInfo& font) {
    control.SetFont(font);
    control.SetBounds(bounds);
    control.Show();
  };

  Image1 = desktop.MakePictureBox(*window_, "Image1");
  place(*Image1, Rect::FromSize(3, 1, 433, 55), window_font);
  try {
    Image1->SetPicture(
        platform::DecodePng(std::string_view(reinterpret_cast<const char*>(kRenovaBannerPng),
                                             kRenovaBannerPng_size))
            .pixels);
  } catch (const platform::PngError&) {
    // The window works without its banner.
  }
  M_log = desktop.MakeMemo(*window_, "M_log");
  place(*M_log, Rect::FromSize(3, 60, 433, 156), window_font);
  GroupBox1 = desktop.MakeGroupBox(*window_, "GroupBox1");
  place(*GroupBox1, Rect::FromSize(2, 219, 435, 55), window_font);
  GroupBox1->SetCaption(Gbk("更新进度"));
  // The frame's controls, in its coordinates.
  const Rect frame = GroupBox1->Bounds();
  // Offsets are relative to the group box's bounds. With the frame at 2, 219 as placed above,
  // L_Pos at 59, 16 lands at 61, 235 on the window.
  auto inside = [&](int left, int top, int width, int height) {
    return Rect::FromSize(frame.left + left, frame.top + top, width, height);
  };
  L_Progress = desktop.MakeLabel(*window_, "L_Progress");
  place(*L_Progress, inside(6, 16, 48, 12), label_font);
  L_Progress->SetCaption(Gbk("下载文件"));
  L_Pos = desktop.MakeLabel(*window_, "L_Pos");
  place(*L_Pos, inside(59, 16, 360, 12), label_font);
  Live_Progress = desktop.MakeProgressBar(*window_, "Live_Progress");
  place(*Live_Progress, inside(8, 32, 419, 16), window_font);
  Live_Progress->SetMax(kProgressMax);
  Live_Progress->SetPosition(kProgressStart);
  B_Exit = desktop.MakePushButton(*window_, "B_Exit");
  place(*B_Exit, Rect::FromSize(361, 277, 75, 22), window_font);
  B_Exit->SetCaption(Gbk("退出"));
  // Only the success step enables it, after the client has been started again; until then, closing
  // the window is the way out.
  B_Exit->SetEnabled(false);
  B_Exit->SetOnClick([this] { B_ExitClick(); });
}

Tfrm_renova::~Tfrm_renova() {
  // The thread first: nothing of it may run once the window's parts are gone.
  download_.reset();
  // The archive is freed only after the thread has ended, since the extraction on the worker uses
  // it.
  archive_.reset();
  // The package is deleted only once no thread can still be using it; package_file_ is empty when
  // FormCreate ended before the download.
  if (!package_file_.empty()) {
    std::error_code ec;
    std::filesystem::remove(package_file_, ec);
  }
  B_Exit.reset();
  Live_Progress.reset();
  L_Pos.reset();
  L_Progress.reset();
  GroupBox1.reset();
  M_log.reset();
  Image1.reset();
  window_.reset();
}

// Resets the per-run state first. No parameter, or a first part that is not exactly kUpdaterMark,
// gives NotFromClient. "marvistohub|site" has two parts, so it only logs the list error. Otherwise
// the site comes from part 1 and the client file from part 2.
TRenovaStartResult Tfrm_renova::FormCreate() {
  newest_version_.clear();
  newest_date_.clear();
  last_logged_.clear();
  finished_files_ = 0;

  if (parameters_.empty()) return TRenovaStartResult::NotFromClient;
  const std::vector<std::string> parts = SplitParameter(parameters_[0]);
  if (parts.empty() || parts[0] != kUpdaterMark) return TRenovaStartResult::NotFromClient;
  if (parts.size() < 3) {
    // The start stops at the missing part with the list's own error; nothing is fetched.
    Log("List index out of bounds (" + std::to_string(parts.size()) + ")");
    return TRenovaStartResult::Started;
  }
  server_ = parts[1];
  client_file_ = parts[2];

  // The archive is made before the download so that its callback is in place when the worker
  // extracts; the callback runs on the worker for each entry notification.
  archive_ = std::make_unique<TZipArchiver>();
  archive_->OnFileProgress = [this](TZipArchiver& archive, const std::string& entry, double,
                                    TZipOperation, TProgressPhase phase, bool& cancel) {
    if (download_ && download_->StopRequested()) {
      cancel = true;  // the window is closing: the file in hand is left as it was
      return;
    }
    if (entry != last_logged_) {
      last_logged_ = entry;
      Log(entry);
    }
    // Counts End notifications. The one that reaches FileCount, for example the third in a
    // three-entry archive, runs the success step from inside the notification, on the worker.
    if (phase == TProgressPhase::End && ++finished_files_ == archive.FileCount()) {
      Log(Gbk("更新软件成功..."));
      SuccessStep();
    }
  };

  // The versions.
  std::string installed_version, installed_date;
  // program_folder_ ends in "/", so this is the updater's own folder; without the file, the
  // installed version and date are logged as empty.
  const std::string version_file = program_folder_ + "Beta.ini";
  if (platform::FileExists(version_file)) {
    const platform::Profile profile = platform::Profile::FromFile(version_file);
    installed_version = profile.ReadString("Edition", "V", "v2.0 Build 160");
    installed_date = profile.ReadString("Edition", "t", "2011-9-9");
  }
  try {
    THttpClient http;
    http.HandleRedirects = true;
    http.TotalTimeoutMs = kVersionTimeoutMs;
    const std::vector<std::string> lines =
        TextLines(http.GetText(server_ + "/SoftConfig/renova/Beta.txt"));
    // Line one is the newest version and line two its date; a text with fewer lines ends the start
    // just as an unreachable site would.
    if (lines.size() < 2) return TRenovaStartResult::NoVersion;
    newest_version_ = lines[0];
    newest_date_ = lines[1];
  } catch (const EHttpError&) {
    return TRenovaStartResult::NoVersion;
  }
  Log(Gbk("当前版本：") + installed_version);
  Log(Gbk("最新版本：") + newest_version_);
  Log(Gbk("最后更新时间：") + installed_date);

  package_file_ = program_folder_ + kPackageFile;
  Log(Gbk("开始下载软件更新包..."));
  // The thread is made suspended and started only once download_ holds it, so the archive
  // callback, which reads download_ on the worker, never finds it unset.
  download_ = std::make_unique<TFileDownLoadThread>(
      desktop_, server_ + "/SoftConfig/renova/renova.zip", true,
      [this](TFileDownLoadThread& sender, int32_t result) { DownloadFailed(sender, result); },
      [this](TFileDownLoadThread& sender) { DownloadFinished(sender); },
      [this](TFileDownLoadThread& sender, uint32_t progress, uint32_t total) {
        ProgressReport(sender, progress, total);
      },
      package_file_);
  download_->Start();
  return TRenovaStartResult::Started;
}

void Tfrm_renova::ProgressReport(TFileDownLoadThread&, uint32_t progress, uint32_t total) {
  const TProgressView view = ProgressFor(progress, total);
  Live_Progress->SetMax(view.max);
  Live_Progress->SetPosition(view.position);
  L_Pos->SetCaption(view.label);
}

void Tfrm_renova::DownloadFinished(TFileDownLoadThread& sender) {
  Log(Gbk("更新包下载完毕..."));
  Log(Gbk("开始解压更新包..."));
  Extract(sender);
}

// Runs on the worker inside the download-finished handler. Every EZipError, whether from opening
// or extracting, closes the archive if it is open, and is logged unless the window is closing.
void Tfrm_renova::Extract(TFileDownLoadThread& sender) {
  TZipArchiver& archive = *archive_;
  try {
    archive.FileName = package_file_;
    archive.OpenArchive(TFileOpenMode::ReadDenyWrite);
    archive.Password = kPackagePassword;
    archive.BaseDir = program_folder_;
    // An empty archive sends no End notification, so the success step runs here; the extraction
    // below still runs.
    if (archive.FileCount() == 0) {
      Log(Gbk("更新软件成功..."));
      SuccessStep();
    }
    // The archive callback runs for each entry during this call, and it may run the success step
    // before the call returns.
    const TExtractSummary summary = archive.ExtractFiles("*.*", kAllEntries, "");
    archive.CloseArchive();
    // succeeded_ is false when fewer entries ended than the archive holds, for example 7 of 10.
    // The summary's count is then logged, except while stopping.
    if (!succeeded_ && !sender.StopRequested())
      Log(Gbk("更新未完成：") + std::to_string(summary.Extracted) + " / " +
          std::to_string(archive.FileCount()) + Gbk(" 个文件已更新，版本未改变"));
  } catch (const EZipError& error) {
    if (archive.IsOpen()) archive.CloseArchive();
    if (!sender.StopRequested()) Log(Gbk("解压更新包失败：") + error.what());
  }
}

void Tfrm_renova::DownloadFailed(TFileDownLoadThread& sender, int32_t result) {
  // A stop asked by the window's end is no failure to show.
  if (!sender.StopRequested()) Log(Gbk("下载更新包失败（") + Hex(result) + Gbk("）"));
}

// succeeded_ is set on the worker before the hand-over, so Extract, running on the same thread,
// sees it after ExtractFiles returns.
void Tfrm_renova::SuccessStep() {
  succeeded_ = true;
  // The window's side of it runs on the GUI thread; after the loop's end nothing runs.
  (void)desktop_.Synchronize([this] {
    const std::string version_file = program_folder_ + "Beta.ini";
    // The version is written only when Beta.ini already exists; without that file, the client is
    // still started.
    if (platform::FileExists(version_file)) {
      try {
        platform::WriteProfileString(version_file, "Edition", "v", newest_version_);
        platform::WriteProfileString(version_file, "Edition", "t", newest_date_);
      } catch (const platform::ProfileError& error) {
        // The files are new but the version is not recorded: a client started now would
        // find it different and hand over again, so it is not started.
        M_log->AppendLine(Gbk("无法记录新版本：") + error.what());
        return;
      }
    }
    StartClient();
    B_Exit->SetEnabled(true);
  });
}

// Starts the client only when a client file was named and it exists in the program folder; the
// shell's result is ignored.
void Tfrm_renova::StartClient() {
  if (!client_file_.empty() && platform::FileExists(ClientPath()))
    (void)desktop_.ShellStart(ClientPath(), "", "");
}

void Tfrm_renova::B_ExitClick() {
  StartClient();  // a second client ends by itself
  desktop_.RequestQuit(0);
}

bool Tfrm_renova::OnCloseRequest() {
  desktop_.RequestQuit(0);
  return false;  // the window goes with the program's end
}

// On the GUI thread the line is added at once. From the worker it is deferred without waiting. The
// weak copy of alive_ expires when the window object is destroyed, so a line that runs after that
// is dropped.
void Tfrm_renova::Log(const std::string& gbk) {
  if (desktop_.IsGuiThread()) {
    M_log->AppendLine(gbk);
    return;
  }
  // The extraction logs every file: it goes on without waiting for the window to show each.
  desktop_.Defer([this, alive = std::weak_ptr<const char>(alive_), gbk] {
    if (alive.lock()) M_log->AppendLine(gbk);
  });
}

}  // namespace marvis
