// Worker threads. A worker is made as an object (suspended), started once, runs Execute() on a
// thread of its own and ends. A worker that frees itself deletes itself when Execute() returns;
// any other is freed by its owner, whose delete asks it to stop and waits for it.
//
// The rule every worker of the programs keeps: it receives a window handle, the values it needs
// and the shared services object (TCommon&); it never holds a pointer to a window or form; its
// results reach the GUI thread only through the desktop's synchronous Send to that handle, so
// the window reads what the worker wrote while the worker waits. A handle that is gone makes
// the Send return 0 at once, so a worker never waits on a window that no longer exists.
//
// Every started worker is listed in a process-wide registry, so that the program can ask all of
// them to stop at exit and wait a bounded time (StopAllAndWait). A worker that is still blocked
// after that (a transfer past its time-out) may still read the shared objects: the program then
// leaves them alone and ends with EndProcessNow, so nothing it uses is freed under it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace marvis::platform {

class Desktop;

class WorkerThread {
 public:
  explicit WorkerThread(bool frees_itself);
  // For a worker its owner frees: asks it to stop and waits for its end (see WaitFor).
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the thread; a second call does nothing. A worker that frees itself must not be
  // touched after Start().
  void Start();
  // Any thread. Also tells the worker through OnStopRequested, so a transfer it is blocked in
  // can be aborted at once.
  void RequestStop() {
    stop_ = true;
    OnStopRequested();
  }
  bool StopRequested() const { return stop_; }
  bool Started() const { return started_; }
  bool Finished() const { return finished_; }

  // Waits for the end of a worker its owner frees. On the GUI thread (with `desktop`) it keeps
  // serving what workers hand over meanwhile, so a worker waiting for the GUI thread cannot
  // deadlock the wait.
  void WaitFor(Desktop* desktop = nullptr);

  // The registry: every started worker that has not ended.
  static void StopAll();
  // True when all ended within `timeout`; on the GUI thread pass the desktop (see WaitFor).
  [[nodiscard]] static bool WaitAll(std::chrono::milliseconds timeout, Desktop* desktop = nullptr);
  // StopAll, then WaitAll: true when no worker is left.
  [[nodiscard]] static bool StopAllAndWait(std::chrono::milliseconds timeout,
                                           Desktop* desktop = nullptr);
  static size_t Running();

 protected:
  virtual void Execute() = 0;
  // Called on the thread that asks the worker to stop, possibly while the registry is locked:
  // it only sets flags (a transfer's abort), never waits or takes a lock.
  virtual void OnStopRequested() {}

 private:
  void Main();

  const bool frees_itself_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Ends the process at once with `exit_code` after flushing the standard streams, running no
// destructors of objects or statics: what a still-running worker uses stays valid to the end.
[[noreturn]] void EndProcessNow(int exit_code);

}  // namespace marvis::platform
