/*
 * Keeps the virtual desktop's window records and runs its message loop. Register, Unregister,
 * Reparent, Raise and Lower maintain the handle table and the back-to-front lists of top-level
 * windows and children, and the Make functions build the virtual controls that call back into
 * them. ProcessOne is the single step behind Run, ProcessPending, RunModal and the dialog wait: it
 * may wait on queue_cv_ under mutex_, fires due timers on the real clock, then runs one queued
 * call from calls_. Other threads reach the loop through calls_, the answer queue and Wake. The
 * simulated clock moves only through AdvanceClock and the timers it fires, unless real_time is
 * set.
 */
#include "platform/virtual/virtual_desktop.h"

#include <algorithm>
#include <atomic>
#include <iostream>

#include "platform/common/files.h"
#include "platform/common/process_start.h"
#include "platform/virtual/virtual_controls.h"
#include "platform/virtual/virtual_node.h"

namespace marvis::platform {
// One RunModal call in progress. EndModal sets done and result on every frame of its window, and
// RunModal's loop stops once done is set.
struct VirtualDesktop::ModalFrame {
  Window* window;
  bool done = false;
  int result = 0;
};

// calls_ gets two callbacks: deliver hands a sent or posted message to the target's listener
// through Deliver, and wake lets it rouse a loop blocked in ProcessOne.
VirtualDesktop::VirtualDesktop(VirtualConfig config)
    : config_(std::move(config)),
      dialogs_(std::make_unique<VirtualDialogs>(*this, logs_)),
      calls_({.deliver = [this](WindowHandle target, uint32_t id, uintptr_t wparam,
                                intptr_t lparam) { return Deliver(target, id, wparam, lparam); },
              .wake = [this] { Wake(); }}),
      start_(std::chrono::steady_clock::now()) {}

VirtualDesktop::~VirtualDesktop() {
  // Ending calls_ first means a loop woken by Wake finds no further work to take.
  calls_.End();
  Wake();
}

void VirtualDesktop::Wake() {
  // Taking the lock orders this after a waiter's check of what there is to do.
  { std::lock_guard lock(mutex_); }
  queue_cv_.notify_all();
}

intptr_t VirtualDesktop::Deliver(WindowHandle target, uint32_t id, uintptr_t wparam,
                                 intptr_t lparam) {
  // A handle that no longer maps to a node, or a node with no listener, answers 0.
  VirtualNode* node = Find(target);
  return node && node->listener ? node->listener->OnMessage(id, wparam, lparam) : 0;
}

void VirtualDesktop::Register(VirtualNode* node) {
  // top_levels_ and children are back to front, so a newly registered node starts front-most among
  // its siblings.
  node->handle = handles_.Assign(node);
  if (!node->parent)
    top_levels_.push_back(node);
  else
    node->parent->children.push_back(node);
}

void VirtualDesktop::Unregister(VirtualNode* node) {
  handles_.Remove(node->handle);
  // Erasing from top_levels_ does nothing for a child, which is never in that list.
  std::erase(top_levels_, node);
  if (node->parent) std::erase(node->parent->children, node);
  for (VirtualNode* child : node->children)
    child->parent = nullptr;  // orphans, not shown
  // Focus, activation and capture are cleared here, and any early modal result for the handle is
  // dropped, so none of them refers to the node afterwards.
  if (focused_ == node) focused_ = nullptr;
  if (active_ == node) active_ = nullptr;
  if (capture_ == node->handle) capture_ = kNoWindow;
  early_modal_results_.erase(node->handle);
}

void VirtualDesktop::Reparent(VirtualNode* node, VirtualNode* new_parent) {
  // The window is made anew under its new parent, and with it every window inside it.
  std::vector<VirtualNode*> renewed{node};
  // renewed grows while it is walked, which makes this a breadth-first pass over the whole
  // subtree; indexing instead of iterators keeps the walk valid across the inserts.
  for (size_t i = 0; i < renewed.size(); ++i) {
    VirtualNode* n = renewed[i];
    const WindowHandle before = n->handle;
    n->handle = handles_.Assign(n, before);
    // A capture held under the old handle is dropped rather than carried over to the new one.
    if (capture_ == before) capture_ = kNoWindow;
    renewed.insert(renewed.end(), n->children.begin(), n->children.end());
  }
  // Only the node itself changes lists; its descendants keep their places under it.
  std::erase(top_levels_, node);
  if (node->parent) std::erase(node->parent->children, node);
  node->parent = new_parent;
  if (new_parent)
    new_parent->children.push_back(node);
  else
    top_levels_.push_back(node);
}

void VirtualDesktop::Raise(VirtualNode* node) {
  // The counter is shared by every desktop in the process, so a later Raise always gets a larger
  // stamp.
  static uint64_t counter = 0;
  node->raised = ++counter;
  auto& list = node->parent ? node->parent->children : top_levels_;
  std::erase(list, node);
  list.push_back(node);
  // Children are only moved to the front of their siblings; the ordering rules below apply to
  // top-level windows alone.
  if (node->parent) return;
  // Topmost windows stay above the others, and owned windows above their owners.
  std::stable_sort(list.begin(), list.end(), [](const VirtualNode* a, const VirtualNode* b) {
    // A non-topmost window sorts before a topmost one and the order is otherwise kept, so the
    // window just raised stays last within its group.
    return !a->topmost && b->topmost;
  });
  // An owned window found behind its owner is moved to just in front of it, provided both share
  // the topmost flag. Example: [O, W, X] with O owned by W becomes [W, O, X]; i is decremented (an
  // unsigned wrap undone by ++i) so that index is looked at again.
  for (size_t i = 0; i < list.size(); ++i) {
    VirtualNode* owned = list[i];
    if (owned->owner == kNoWindow) continue;
    auto owner =
        std::find_if(list.begin(), list.end(), [&](auto* n) { return n->handle == owned->owner; });
    if (owner != list.end() && owner > list.begin() + static_cast<ptrdiff_t>(i) &&
        owned->topmost == (*owner)->topmost) {
      VirtualNode* moved = owned;
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      auto at = std::find(list.begin(), list.end(), *owner);
      list.insert(at + 1, moved);
      --i;
    }
  }
}

void VirtualDesktop::Lower(VirtualNode* node) {
  // Top-level windows are left where they are; a child moves to the start of its parent's vector,
  // which is the back.
  if (!node->parent) return;
  auto& list = node->parent->children;
  std::erase(list, node);
  list.insert(list.begin(), node);
}

void VirtualDesktop::SetFocus(VirtualNode* edit) {
  if (focused_ == edit) return;
  VirtualNode* old = focused_;
  // The new focus is stored before either listener is told, so a listener that asks Focused()
  // already sees it; the loser is told before the winner.
  focused_ = edit;
  if (old && old->edit_listener) old->edit_listener->OnFocusChanged(false);
  if (edit && edit->edit_listener) edit->edit_listener->OnFocusChanged(true);
}

std::unique_ptr<Window> VirtualDesktop::MakeWindow(const WindowOptions& options,
                                                   WindowListener& listener) {
  return std::make_unique<VirtualWindow>(*this, options, listener);
}

std::unique_ptr<EditBox> VirtualDesktop::MakeEditBox(Window& parent, EditBoxListener& listener,
                                                     const std::string& name) {
  // Each Make function casts the parent to VirtualWindow, so the parent must have been made by
  // this desktop.
  return std::make_unique<VirtualEditBox>(*this, static_cast<VirtualWindow&>(parent), listener,
                                          name);
}

std::unique_ptr<Browser> VirtualDesktop::MakeBrowser(Window& parent, const std::string& name) {
  return std::make_unique<VirtualBrowser>(*this, static_cast<VirtualWindow&>(parent), name);
}

std::unique_ptr<TrayIcon> VirtualDesktop::MakeTrayIcon(TrayIconListener& listener) {
  return std::make_unique<VirtualTrayIcon>(*this, listener);
}

std::unique_ptr<PictureBox> VirtualDesktop::MakePictureBox(Window& parent,
                                                           const std::string& name) {
  return std::make_unique<VirtualPictureBox>(*this, static_cast<VirtualWindow&>(parent), name);
}

std::unique_ptr<Memo> VirtualDesktop::MakeMemo(Window& parent, const std::string& name) {
  return std::make_unique<VirtualMemo>(*this, static_cast<VirtualWindow&>(parent), name);
}

std::unique_ptr<Label> VirtualDesktop::MakeLabel(Window& parent, const std::string& name) {
  return std::make_unique<VirtualLabel>(*this, static_cast<VirtualWindow&>(parent), name);
}

std::unique_ptr<GroupBox> VirtualDesktop::MakeGroupBox(Window& parent, const std::string& name) {
  return std::make_unique<VirtualGroupBox>(*this, static_cast<VirtualWindow&>(parent), name);
}

std::unique_ptr<ProgressBar> VirtualDesktop::MakeProgressBar(Window& parent,
                                                             const std::string& name) {
  return std::make_unique<VirtualProgressBar>(*this, static_cast<VirtualWindow&>(parent), name);
}

std::unique_ptr<PushButton> VirtualDesktop::MakePushButton(Window& parent,
                                                           const std::string& name) {
  return std::make_unique<VirtualPushButton>(*this, static_cast<VirtualWindow&>(parent), name);
}

void VirtualDesktop::ClickLater(const VirtualNode* button) {
  // The handle is captured rather than the pointer, so a button destroyed before the work runs is
  // not found; it must still be an enabled button with a control at that time.
  Defer([this, handle = button->handle] {
    VirtualNode* node = Find(handle);
    if (node && node->kind == VirtualNode::Kind::Button && node->enabled && node->control)
      node->control->Click();
  });
}

void VirtualDesktop::CloseRequested(VirtualNode* window) {
  // The handle is read first because the listener may destroy the node. No listener, or a false
  // answer, leaves the window open.
  const WindowHandle handle = window->handle;
  if (!window->listener || !window->listener->OnCloseRequest()) return;
  // The listener may have destroyed the window already; otherwise it closes, as Hide does.
  if (VirtualNode* still = Find(handle)) still->visible = false;
}

std::unique_ptr<Timer> VirtualDesktop::MakeTimer(std::function<void()> on_timer) {
  return std::make_unique<VirtualTimer>(*this, std::move(on_timer));
}

int64_t VirtualDesktop::RealNow() const {
  // Milliseconds since the desktop was made, on the steady clock, so it never goes backwards;
  // real-clock timers are compared against it.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

bool VirtualDesktop::ProcessOne(bool block) {
  {
    std::unique_lock lock(mutex_);
    // Waits only with block set, nothing queued and no quit. On the simulated clock it waits for a
    // notification alone; on the real clock it waits until the earliest running timer is due, or
    // stops at once if one already is. Example: next_due 1500 at RealNow 1200 waits up to 300 ms.
    while (!calls_.HasQueued() && block && !quit_) {
      if (!config_.real_time) {
        queue_cv_.wait(lock);
        continue;
      }
      int64_t next_due = INT64_MAX;
      for (VirtualTimerEntry* t : timers_)
        if (t->running) next_due = std::min(next_due, t->due);
      if (next_due <= RealNow()) break;
      if (next_due == INT64_MAX)
        queue_cv_.wait(lock);
      else
        queue_cv_.wait_for(lock, std::chrono::milliseconds(next_due - RealNow()));
    }
  }
  // On the real clock the desktop time only ever moves forward, and due timers fire before the
  // queued item even when the wait ended for a call.
  if (config_.real_time) {
    int64_t now = RealNow();
    if (now > now_ms_) now_ms_ = now;
    FireDueTimers(now_ms_);
  }
  try {
    return calls_.RunNext();
  } catch (const std::exception& error) {
    // As the platform's application object does with an unhandled error: tell the user, go on.
    dialogs_->ShowMessage(kNoWindow, error.what(), "Error", DialogButtons::Ok);
    return true;
  }
}

int VirtualDesktop::ProcessPending() {
  int count = 0;
  // Items queued by the items it runs are included, so this ends only when a step finds nothing to
  // run.
  while (ProcessOne(false))
    ++count;
  return count;
}

int VirtualDesktop::Run() {
  // Each blocking step returns on work, a due timer or a quit.
  while (!QuitRequested())
    ProcessOne(true);
  return exit_code_;
}

void VirtualDesktop::RequestQuit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    // Only the first RequestQuit sets the exit code.
    if (!quit_) exit_code_ = exit_code;
    quit_ = true;
  }
  calls_.End();  // nothing more is handled, and nobody waits for it
  queue_cv_.notify_all();
}

bool VirtualDesktop::QuitRequested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

int VirtualDesktop::RunModal(Window& window) {
  // If EndModal came first, its result is returned at once and the window is never shown.
  if (auto early = early_modal_results_.find(window.Handle());
      early != early_modal_results_.end()) {
    const int result = early->second;
    early_modal_results_.erase(early);
    return result;
  }
  ModalFrame frame{&window};
  modal_stack_.push_back(&frame);
  window.Show();
  // Nested blocking steps run until EndModal marks this frame done or a quit is requested.
  while (!frame.done && !QuitRequested())
    ProcessOne(true);
  // Erasing by address removes this frame even when it is not the last on the stack.
  std::erase(modal_stack_, &frame);
  return frame.done ? frame.result : kModalResultCancel;  // a quit ends the showing
}

void VirtualDesktop::EndModal(Window& window, int result) {
  bool showing = false;
  // Every frame of this window is ended, nested showings of the same window included.
  for (ModalFrame* frame : modal_stack_) {
    if (frame->window != &window) continue;
    frame->done = true;
    frame->result = result;
    showing = true;
  }
  // An answer that came before the showing: the showing ends as soon as it starts.
  if (!showing) early_modal_results_[window.Handle()] = result;
  // Wake a loop that waits for work, so it sees the end of its showing.
  queue_cv_.notify_all();
  // The window is hidden whether or not it was being shown.
  window.Hide();
}

// Timers.

void VirtualDesktop::AddTimer(VirtualTimerEntry* timer) {
  // sequence increases per desktop and breaks ties in FireDueTimers: timers due at the same moment
  // fire in the order they were added.
  timer->sequence = ++timer_sequence_;
  timers_.push_back(timer);
}

void VirtualDesktop::RemoveTimer(VirtualTimerEntry* timer) {
  std::erase(timers_, timer);
}

void VirtualDesktop::TimerChanged() {
  queue_cv_.notify_all();
}

void VirtualDesktop::FireDueTimers(int64_t up_to) {
  // Fires one timer at a time, the earliest due, and rescans after each since a tick may add, stop
  // or restart timers. Example on the simulated clock: interval 100, due 100, up_to 350 fires at
  // 100, 200 and 300, leaving due 400, and a handler reading Now sees its own tick time.
  for (;;) {
    VirtualTimerEntry* next = nullptr;
    for (VirtualTimerEntry* t : timers_) {
      if (!t->running || t->due > up_to) continue;
      if (!next || t->due < next->due || (t->due == next->due && t->sequence < next->sequence))
        next = t;
    }
    if (!next) return;
    if (!config_.real_time) now_ms_ = next->due;
    // An interval of 0 or less counts as 1 ms, so one timer cannot fire forever at a single
    // instant; the due time is set before Fire so the handler may change it.
    next->due = now_ms_ + std::max(next->interval, 1);  // no catching up on missed ticks
    next->Fire();
    ProcessPending();  // what the tick posted runs before the next tick
  }
}

void VirtualDesktop::AdvanceClock(int milliseconds) {
  if (config_.real_time) throw NotSupported("advancing a real clock");
  // Negative amounts count as 0. The clock is set to the target after firing, so it ends exactly
  // there even when the last timer was due earlier.
  int64_t target = now_ms_ + std::max(milliseconds, 0);
  FireDueTimers(target);
  now_ms_ = target;
}

// Icons.

Image VirtualDesktop::TrayPicture() const {
  if (!tray_) return {};
  // An empty pixel buffer counts as the tray having no picture of its own.
  return tray_->Picture().pixels.empty() ? application_icon_ : tray_->Picture();
}

// Shell.

void VirtualDesktop::ShellOpen(const std::string& target) {
  // Only logged; nothing is opened.
  logs_.RecordShell({"open", target, "", ""});
}

bool VirtualDesktop::ShellStart(const std::filesystem::path& program, const std::string& parameters,
                                const std::filesystem::path& directory) {
  logs_.RecordShell({"start", program.string(), parameters, directory.string()});
  // Without start_programs the start is only logged, and succeeds when the program file exists.
  if (!config_.start_programs) return FileExists(program);
  return StartDetached(program, parameters, directory);
}

void VirtualDesktop::AnswerNextDialog(const DialogAnswer& answer) {
  // Waking lets a loop blocked in ProcessOne or WaitForAnswer take the answer.
  answers_.Push(answer);
  Wake();
}

std::optional<DialogAnswer> VirtualDesktop::WaitForAnswer() {
  auto take = [&] { return answers_.Take(); };
  // A queued answer is taken at once; with no wait configured the caller gets nullopt straight
  // away.
  if (auto answer = take()) return answer;
  if (config_.dialog_wait_ms <= 0) return std::nullopt;
  // A dialog is modal: while it waits, sent messages and timers keep being served.
  int64_t deadline = (config_.real_time ? RealNow() : now_ms_) + config_.dialog_wait_ms;
  while (!QuitRequested()) {
    if (auto answer = take()) return answer;
    if (config_.real_time) {
      if (RealNow() >= deadline) break;
      std::unique_lock lock(mutex_);
      // The wait lasts at most 50 ms and is skipped when work or an answer is already there, so
      // the deadline is checked at least that often.
      if (!calls_.HasQueued() && answers_.Empty())
        queue_cv_.wait_for(lock,
                           std::chrono::milliseconds(std::min<int64_t>(50, deadline - RealNow())));
      // The lock is released before serving work, which may take mutex_ itself.
      lock.unlock();
      ProcessPending();
    } else {
      {
        std::unique_lock lock(mutex_);
        if (!calls_.HasQueued() && answers_.Empty())
          queue_cv_.wait_for(lock, std::chrono::milliseconds(50));
      }
      ProcessPending();  // may advance the clock
      if (now_ms_ >= deadline) break;
    }
  }
  // A last take covers an answer that arrived together with the deadline or the quit.
  return take();
}

}  // namespace marvis::platform
