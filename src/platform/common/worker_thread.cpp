#include "platform/common/worker_thread.h"

#include <condition_variable>
#include <mutex>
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
  while (started_ && !finished_) {
    if (desktop) {
      lock.unlock();
      desktop->ServeQueued();
      lock.lock();
      r.changed.wait_for(lock, std::chrono::milliseconds(5));
    } else {
      r.changed.wait(lock);
    }
  }
}

void WorkerThread::StopAll() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (WorkerThread* worker : r.running)
    worker->RequestStop();
}

bool WorkerThread::WaitAll(std::chrono::milliseconds timeout, Desktop* desktop) {
  Registry& r = TheRegistry();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(r.mutex);
  while (!r.running.empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (desktop) {
      lock.unlock();
      desktop->ServeQueued();
      lock.lock();
      r.changed.wait_for(lock, std::chrono::milliseconds(5));
    } else {
      r.changed.wait_until(lock, deadline);
    }
  }
  return true;
}

size_t WorkerThread::Running() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.running.size();
}

}  // namespace marvis::platform
