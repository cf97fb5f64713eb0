// A window's life as the callbacks it hands out see it. Work deferred to after a handler
// (Desktop::Defer), or a menu's choice, may run after the window that made it was freed; a
// callback made through Guard then does nothing.
#pragma once

#include <memory>
#include <utility>

namespace marvis {

class TLifetime {
 public:
  template <typename F>
  auto Guard(F work) const {
    return [alive = std::weak_ptr<const char>(token_), work = std::move(work)](auto&&... args) {
      if (alive.lock()) work(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>(0);
};

}  // namespace marvis
