#include "platform/common/worker_thread.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>

#include "platform/api/desktop.h"

namespace marvis::platform {
namespace {

struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<WorkerThread*> running;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // never destroyed: workers may outlive main()
  return *registry;
}

// Waits on the registry, locked by `lock`, until `done` holds; false when `deadline` passes
// first. With a desktop, its queue is served meanwhile: the worker waited on may be sending to
// the GUI thread, which is the thread waiting here.
template <typename Done>
bool WaitOnRegistry(std::unique_lock<std::mutex>& lock, Desktop* desktop,
                    std::optional<std::chrono::steady_clock::time_point> deadline, Done done) {
  Registry& r = TheRegistry();
  while (!done()) {
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
    if (desktop) {
      lock.unlock();
      desktop->ServeQueued();
      lock.lock();
      r.changed.wait_for(lock, std::chrono::milliseconds(5));
    } else if (deadline) {
      r.changed.wait_until(lock, *deadline);
    } else {
      r.changed.wait(lock);
    }
  }
  return true;
}

}  // namespace

WorkerThread::WorkerThread(bool frees_itself) : frees_itself_(frees_itself) {}

WorkerThread::~WorkerThread() {
  if (frees_itself_) return;  // deleted by its own thread, after Execute()
  RequestStop();
  if (thread_.joinable()) {
    WaitFor(nullptr);
    thread_.join();
  }
}

void WorkerThread::Start() {
  if (started_.exchange(true)) return;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.running.insert(this);
  }
  thread_ = std::thread([this] { Main(); });
  if (frees_itself_) thread_.detach();
}

void WorkerThread::Main() {
  try {
    Execute();
  } catch (...) {
    // An error ends the worker; nobody is there to report it to.
  }
  Registry& r = TheRegistry();
  {
    std::lock_guard lock(r.mutex);
    r.running.erase(this);
    finished_ = true;
  }
  r.changed.notify_all();
  if (frees_itself_) delete this;
}

void WorkerThread::WaitFor(Desktop* desktop) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  WaitOnRegistry(lock, desktop, std::nullopt, [&] { return !started_ || finished_; });
}

void WorkerThread::StopAll() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (WorkerThread* worker : r.running)
    worker->RequestStop();
}

bool WorkerThread::WaitAll(std::chrono::milliseconds timeout, Desktop* desktop) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  return WaitOnRegistry(lock, desktop, std::chrono::steady_clock::now() + timeout,
                        [&] { return r.running.empty(); });
}

bool WorkerThread::StopAllAndWait(std::chrono::milliseconds timeout, Desktop* desktop) {
  StopAll();
  return WaitAll(timeout, desktop);
}

size_t WorkerThread::Running() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.running.size();
}

void EndProcessNow(int exit_code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

}  // namespace marvis::platform
