// Calls into the GUI thread from any thread: the messaging half of a desktop, shared by both
// backends so that they keep the same promises.
//
// A send waits for its window's answer, a post does not wait, a synchronization runs work on
// the GUI thread and waits for it, a deferral runs work there later and nobody waits for it; on
// the GUI thread itself, sends and synchronizations are direct calls, a deferral never is. No
// caller waits for something that cannot happen: a send to a window that goes away returns 0, and
// once the calls have ended nothing queued runs and every call returns at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/api/types.h"

namespace marvis::platform {

class GuiCalls {
 public:
  struct Hooks {
    // Hands a message to its window's listener, on the GUI thread; 0 when the window is gone.
    std::function<intptr_t(WindowHandle, uint32_t id, uintptr_t wparam, intptr_t lparam)> deliver;
    // Tells the GUI thread's loop that a call is queued: RunNext will have one for it. Called
    // from any thread while a lock of ours is held, so it must not call back into us.
    std::function<void()> wake;
  };

  // The calling thread is the GUI thread.
  explicit GuiCalls(Hooks hooks);
  ~GuiCalls();

  bool IsGuiThread() const { return std::this_thread::get_id() == gui_thread_; }

  intptr_t Send(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam);
  [[nodiscard]] bool Post(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam);
  [[nodiscard]] bool Synchronize(const std::function<void()>& work);
  // Queues `work` behind what is queued now, from any thread, even the GUI thread; false (and
  // dropped) once the calls have ended.
  bool Defer(std::function<void()> work);

  // The windows that take messages. A removed window's queued calls are dropped, and whoever
  // waits on a send to it gets 0.
  void AddWindow(WindowHandle window);
  void RemoveWindow(WindowHandle window);

  // GUI thread: runs the oldest queued call; false when there was none. What the call throws
  // comes out of here, after its caller has been released.
  bool RunNext();
  // Safe to ask while holding a lock that `wake` takes.
  bool HasQueued() const { return queued_.load() > 0; }

  // Nothing queued runs any more and every later call returns at once. True the first time.
  bool End();
  bool Ended() const;

 private:
  struct Call;

  // Queues `call` and waits until it is done; false when it could not be queued.
  bool QueueAndWait(const std::shared_ptr<Call>& call);
  bool Queue(const std::shared_ptr<Call>& call);
  void Release(Call& call);

  const Hooks hooks_;
  const std::thread::id gui_thread_;
  mutable std::mutex mutex_;
  std::condition_variable done_cv_;
  std::deque<std::shared_ptr<Call>> queue_;
  std::atomic<size_t> queued_{0};
  std::set<WindowHandle> windows_;
  bool ended_ = false;
};

}  // namespace marvis::platform
