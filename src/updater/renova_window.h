// Tfrm_renova: the updater's one window. Started by the client with "marvistohub|<site>|<client
// file>", it shows the installed and the newest version, downloads the update package into
// the program folder with progress, extracts it there, records the new version in "Beta.ini",
// starts the client again and lets the user close the window. Every step is a line of its log.
//
// Threads: the start, the progress reports, the exit button and the end run on the GUI thread;
// the download thread runs the extraction (the download-finished handler) and with it the
// archive's notifications, which bring what they change in the window onto the GUI thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "facilities/archive/zip_archiver.h"
#include "platform/api/desktop.h"
#include "updater/download_thread.h"

namespace marvis {

enum class TRenovaStartResult {
  Started,        // the window shows the download (or the command line's error)
  NotFromClient,  // no parameter, or not the client's: the updater ends at once
  NoVersion,      // the site's version text could not be had: the updater ends at once
};

struct TRenovaStart {
  std::string program_folder;           // the updater's own folder, with a trailing "/"
  std::vector<std::string> parameters;  // the command line's parameters
};

class Tfrm_renova final : public platform::WindowListener {
 public:
  static constexpr const char* kPackagePassword = "pondrevy";
  static constexpr const char* kPackageFile = "renova.bug";

  Tfrm_renova(platform::Desktop& desktop, TRenovaStart start);
  // FormDestroy: stops the download (waiting for its thread while serving its hand-overs),
  // frees the archive and deletes the package file.
  ~Tfrm_renova() override;
  Tfrm_renova(const Tfrm_renova&) = delete;
  Tfrm_renova& operator=(const Tfrm_renova&) = delete;

  // The start; anything but Started means the updater ends at once, nothing done.
  TRenovaStartResult FormCreate();
  void Show() { window_->Show(); }

  platform::Window& Form() { return *window_; }
  TFileDownLoadThread* DownloadThread() { return download_.get(); }

  // The handlers, public for the tests that drive them.
  void ProgressReport(TFileDownLoadThread& sender, uint32_t progress, uint32_t total);
  void DownloadFinished(TFileDownLoadThread& sender);
  void DownloadFailed(TFileDownLoadThread& sender, int32_t result);
  void B_ExitClick();

  bool OnCloseRequest() override;

 private:
  // Adds a line to the log; from the download thread it goes through the GUI thread, and after
  // the loop has ended it is dropped.
  void Log(const std::string& gbk);
  void Extract(TFileDownLoadThread& sender);
  void SuccessStep();
  void StartClient();
  std::string ClientPath() const { return program_folder_ + client_file_; }

  platform::Desktop& desktop_;
  const std::string program_folder_;
  const std::vector<std::string> parameters_;
  std::string package_file_;
  std::string server_;
  std::string client_file_;
  std::string newest_version_;
  std::string newest_date_;
  std::string last_logged_;  // the entry name logged last (download thread)
  int finished_files_ = 0;   // download thread
  bool succeeded_ = false;   // download thread

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::PictureBox> Image1;
  std::unique_ptr<platform::Memo> M_log;
  std::unique_ptr<platform::GroupBox> GroupBox1;
  std::unique_ptr<platform::Label> L_Progress;
  std::unique_ptr<platform::Label> L_Pos;
  std::unique_ptr<platform::ProgressBar> Live_Progress;
  std::unique_ptr<platform::PushButton> B_Exit;
  std::unique_ptr<TZipArchiver> archive_;
  std::unique_ptr<TFileDownLoadThread> download_;
  // Lines logged from the worker are shown later on the GUI thread, only while the window is.
  std::shared_ptr<const char> alive_ = std::make_shared<const char>(0);
};

}  // namespace marvis
