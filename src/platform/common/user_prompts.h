// Questions that code below the windows (the archive reader) may have to put to the user when
// its owner has not answered them itself. A program installs one prompter at its start that
// asks through its desktop's dialogs; with none installed (tools, tests) nobody is asked and
// each question gets its cautious answer from the caller.
//
// Any thread may ask; the prompter takes the question to the thread that shows dialogs and
// waits for the answer. Texts are GBK.
#pragma once

#include <optional>
#include <string>

namespace marvis::platform {

class UserPrompts {
 public:
  enum class Choice { Abort, Retry, Ignore };

  virtual ~UserPrompts() = default;
  // An input box: the text on OK, nothing on Cancel.
  virtual std::optional<std::string> AskText(const std::string& caption,
                                             const std::string& prompt) = 0;
  // A box with Abort, Retry and Ignore.
  virtual Choice AskAbortRetryIgnore(const std::string& text) = 0;

  // The installed prompter, or null. Install(nullptr) removes it; the owner keeps it alive
  // while it is installed.
  static UserPrompts* Installed();
  static void Install(UserPrompts* prompts);
};

}  // namespace marvis::platform
