// Operations that belong to one thread (the GUI thread's state of the shared services object)
// check it in debug builds: a call from another thread is a race waiting to happen, and
// stopping at the first such call is the cheapest time to find it.
#pragma once

#include <thread>

namespace marvis::platform {

class ThreadAffinity {
 public:
  // Belongs to the thread that creates it.
  ThreadAffinity() : owner_(std::this_thread::get_id()) {}

  bool IsCurrent() const { return std::this_thread::get_id() == owner_; }

  // Debug builds: prints "<operation> must run on the GUI thread" and aborts when called on
  // another thread. Release builds: nothing.
  void Assert(const char* operation) const {
#ifndef NDEBUG
    if (!IsCurrent()) Fail(operation);
#else
    (void)operation;
#endif
  }

 private:
  [[noreturn]] static void Fail(const char* operation);

  std::thread::id owner_;
};

}  // namespace marvis::platform
