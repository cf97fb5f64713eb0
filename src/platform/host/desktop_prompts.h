// The prompter a program installs at its start: the archive reader's questions as the
// desktop's input and message boxes, shown on the GUI thread whichever thread asks.
#pragma once

#include "platform/api/desktop.h"
#include "platform/common/user_prompts.h"

namespace marvis::platform {

class DesktopPrompts final : public UserPrompts {
 public:
  explicit DesktopPrompts(Desktop& desktop) : desktop_(desktop) {}

  // Once the message loop has ended nothing can be shown: the answers are then Cancel and
  // Abort.
  std::optional<std::string> AskText(const std::string& caption,
                                     const std::string& prompt) override;
  Choice AskAbortRetryIgnore(const std::string& text) override;

 private:
  Desktop& desktop_;
};

// Installs a prompter for `desktop` for as long as it lives.
class ScopedDesktopPrompts {
 public:
  explicit ScopedDesktopPrompts(Desktop& desktop) : prompts_(desktop) {
    UserPrompts::Install(&prompts_);
  }
  ~ScopedDesktopPrompts() { UserPrompts::Install(nullptr); }
  ScopedDesktopPrompts(const ScopedDesktopPrompts&) = delete;
  ScopedDesktopPrompts& operator=(const ScopedDesktopPrompts&) = delete;

 private:
  DesktopPrompts prompts_;
};

}  // namespace marvis::platform
