// TFileDownLoadThread: downloads one address into one file on a thread of its own, so that the
// updater's window stays responsive, and reports through three handlers: every progress report
// is handed over to the GUI thread (the worker waits until the window has taken it), the
// completion and the failure run on the worker. TDownLoadMonitor is what the download service
// calls while it works: it passes each report on and carries a request to stop back.
//
// The thread does not free itself; its owner frees it, which asks it to stop (the download ends
// at its next report) and waits for its end while still serving its hand-overs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/common/worker_thread.h"

namespace marvis {

namespace platform {
class Desktop;
}

// The answers of the download service's status callback.
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t E_ABORT = static_cast<int32_t>(0x80004004);

class TFileDownLoadThread;

class TDownLoadMonitor {
 public:
  explicit TDownLoadMonitor(TFileDownLoadThread* thread) : thread_(thread) {}

  // Every report of the service, whatever its stage (connecting, data, done): relayed to the
  // thread, then answered; E_ABORT once the thread has been told to stop.
  int32_t OnProgress(uint64_t bytes, uint64_t total);
  // The service's other questions need no answer but yes.
  int32_t OnStartBinding() { return S_OK; }
  int32_t OnStopBinding() { return S_OK; }

  // Set on the worker after a report that found the thread told to stop.
  bool abort = false;

 private:
  TFileDownLoadThread* thread_;  // null: reports are only answered
};

class TFileDownLoadThread final : public platform::WorkerThread {
 public:
  using TProgressEvent =
      std::function<void(TFileDownLoadThread& sender, uint32_t progress, uint32_t total)>;
  using TCompleteEvent = std::function<void(TFileDownLoadThread& sender)>;
  using TErrorEvent = std::function<void(TFileDownLoadThread& sender, int32_t result)>;

  // Without any one of the three handlers the thread is made suspended whatever
  // `create_suspended` says, and its owner starts it.
  TFileDownLoadThread(platform::Desktop& desktop, std::string address, bool create_suspended,
                      TErrorEvent error_handler, TCompleteEvent complete_handler,
                      TProgressEvent progress_handler, std::string file_name);
  // Asks the download to stop and waits for the thread, serving its hand-overs meanwhile.
  ~TFileDownLoadThread() override;

  const std::string& Address() const { return address_; }
  const std::string& FileName() const { return file_name_; }
  // From the latest report (read them in the progress handler).
  uint32_t Progress() const { return progress_; }
  uint32_t Total() const { return total_; }

  // Called by the monitor on the worker.
  void ProgressRelay(uint64_t bytes, uint64_t total);

 protected:
  void Execute() override;

 private:
  platform::Desktop& desktop_;
  const std::string address_;
  const std::string file_name_;
  TErrorEvent error_handler_;
  TCompleteEvent complete_handler_;
  TProgressEvent progress_handler_;
  uint32_t progress_ = 0;
  uint32_t total_ = 0;
  std::shared_ptr<TDownLoadMonitor> monitor_;  // while a download runs
};

}  // namespace marvis
