#include "updater/download_thread.h"

#include "platform/api/desktop.h"
#include "platform/common/url_download.h"

namespace marvis {

int32_t TDownLoadMonitor::OnProgress(uint64_t bytes, uint64_t total) {
  if (thread_) thread_->ProgressRelay(bytes, total);
  return abort ? E_ABORT : S_OK;
}

TFileDownLoadThread::TFileDownLoadThread(platform::Desktop& desktop, std::string address,
                                         bool create_suspended, TErrorEvent error_handler,
                                         TCompleteEvent complete_handler,
                                         TProgressEvent progress_handler, std::string file_name)
    : WorkerThread(false),
      desktop_(desktop),
      address_(std::move(address)),
      file_name_(std::move(file_name)),
      error_handler_(std::move(error_handler)),
      complete_handler_(std::move(complete_handler)),
      progress_handler_(std::move(progress_handler)) {
  const bool all_handlers = error_handler_ && complete_handler_ && progress_handler_;
  if (all_handlers && !create_suspended) Start();
}

TFileDownLoadThread::~TFileDownLoadThread() {
  RequestStop();
  WaitFor(&desktop_);
}

void TFileDownLoadThread::ProgressRelay(uint64_t bytes, uint64_t total) {
  // The counts are 32-bit, as the window's progress arithmetic takes them.
  progress_ = static_cast<uint32_t>(bytes);
  total_ = static_cast<uint32_t>(total);
  // The worker waits while the window takes the report; once the loop has ended nothing runs.
  (void)desktop_.Synchronize([this] {
    if (progress_handler_) progress_handler_(*this, progress_, total_);
  });
  if (StopRequested() && monitor_) monitor_->abort = true;
}

void TFileDownLoadThread::Execute() {
  monitor_ = std::make_shared<TDownLoadMonitor>(this);
  const std::shared_ptr<TDownLoadMonitor> monitor = monitor_;
  const int32_t result = platform::DownloadToFile(
      address_, file_name_,
      [&](uint64_t bytes, uint64_t total) { return monitor->OnProgress(bytes, total) == S_OK; });
  try {
    if (result == platform::kDownloadOk) {
      if (complete_handler_) complete_handler_(*this);
    } else if (error_handler_) {
      error_handler_(*this, result);
    }
  } catch (...) {
    // A handler's error ends the thread; there is nobody to report it to.
  }
  monitor_.reset();
}

}  // namespace marvis
