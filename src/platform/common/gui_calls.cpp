/*
 * Every call made off the GUI thread becomes a Call, owned through shared_ptr and queued under
 * mutex_. The GUI loop, woken by hooks_.wake, pops one call per RunNext and either runs its work
 * or delivers its message. Release is the only step that sets `done`, and waiters sleep on
 * done_cv_ until it is set. Release happens in RunNext, in RemoveWindow and in End, so a waiter is
 * freed when its call runs, when its window goes or when the calls end. The shared ownership keeps
 * a Call alive for its waiter after it has left the queue. queued_ mirrors queue_.size() so that
 * HasQueued can read it without the lock.
 */
#include "platform/common/gui_calls.h"

#include <algorithm>

namespace marvis::platform {

struct GuiCalls::Call {
  enum class Type { Post, Send, Synchronize, Defer };
  Type type = Type::Post;
  WindowHandle target = kNoWindow;
  uint32_t id = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  std::function<void()> work;
  // Written only by Release under mutex_, and read by the waiter's done_cv_ predicate under the
  // same lock.
  bool done = false;
  // Tells work that was started apart from a call released without running, which makes
  // Synchronize return false.
  bool ran = false;
  intptr_t result = 0;

  // Messages go to a window; work runs whatever windows exist.
  bool HasTarget() const { return type == Type::Post || type == Type::Send; }
};

GuiCalls::GuiCalls(Hooks hooks)
    : hooks_(std::move(hooks)), gui_thread_(std::this_thread::get_id()) {}

GuiCalls::~GuiCalls() {
  End();
}

intptr_t GuiCalls::Send(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  // On the GUI thread a send goes straight to deliver, without checking windows_; deliver returns
  // 0 for a window that is gone.
  if (IsGuiThread()) return Ended() ? 0 : hooks_.deliver(target, id, wparam, lparam);
  auto call = std::make_shared<Call>(Call{Call::Type::Send, target, id, wparam, lparam});
  // Returns 0 when the target is not registered, is removed before its turn, or the calls end
  // first.
  return QueueAndWait(call) ? call->result : 0;
}

bool GuiCalls::Post(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  return Queue(std::make_shared<Call>(Call{Call::Type::Post, target, id, wparam, lparam}));
}

bool GuiCalls::Synchronize(const std::function<void()>& work) {
  if (IsGuiThread()) {
    work();
    return true;
  }
  auto call = std::make_shared<Call>();
  call->type = Call::Type::Synchronize;
  call->work = work;
  return QueueAndWait(call) && call->ran;
}

bool GuiCalls::Defer(std::function<void()> work) {
  auto call = std::make_shared<Call>();
  call->type = Call::Type::Defer;
  call->work = std::move(work);
  return Queue(call);
}

bool GuiCalls::Queue(const std::shared_ptr<Call>& call) {
  std::lock_guard lock(mutex_);
  // A message for an unregistered handle is refused at once, so a send to it returns 0 without
  // waiting.
  if (ended_ || (call->HasTarget() && !windows_.count(call->target))) return false;
  queue_.push_back(call);
  ++queued_;
  // wake is called while mutex_ is held, which is why Hooks forbids it from calling back in.
  hooks_.wake();
  return true;
}

bool GuiCalls::QueueAndWait(const std::shared_ptr<Call>& call) {
  if (!Queue(call)) return false;
  // The GUI thread may already have finished the call between Queue's unlock and this lock; the
  // predicate then sees `done` and does not wait.
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [&] { return call->done; });
  return true;
}

// Callers must hold mutex_, because waiters read `done` under that lock.
void GuiCalls::Release(Call& call) {
  call.done = true;
  done_cv_.notify_all();
}

void GuiCalls::AddWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  windows_.insert(window);
}

void GuiCalls::RemoveWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
  // Handles are never used again, so nothing queued for this one can ever be handled.
  std::erase_if(queue_, [&](const std::shared_ptr<Call>& call) {
    if (!call->HasTarget() || call->target != window) return false;
    Release(*call);
    return true;
  });
  // Brings the counter back in line with the queue after the erase.
  queued_ = queue_.size();
}

bool GuiCalls::RunNext() {
  std::shared_ptr<Call> call;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    call = queue_.front();
    queue_.pop_front();
    --queued_;
  }
  // The destructor releases the waiter even when the work or deliver throws, and only then does
  // the exception leave RunNext.
  struct Complete {
    GuiCalls& calls;
    Call& call;
    ~Complete() {
      std::lock_guard lock(calls.mutex_);
      calls.Release(call);
    }
  } complete{*this, *call};
  if (!call->HasTarget()) {
    // Set before the work runs, so a Synchronize whose work throws still returns true.
    call->ran = true;
    call->work();
  } else {
    call->result = hooks_.deliver(call->target, call->id, call->wparam, call->lparam);
  }
  return true;
}

// A call that RunNext has already popped is not in queue_, so End neither stops nor releases it.
bool GuiCalls::End() {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  ended_ = true;
  for (auto& call : queue_)
    Release(*call);
  queue_.clear();
  queued_ = 0;
  return true;
}

bool GuiCalls::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

}  // namespace marvis::platform
