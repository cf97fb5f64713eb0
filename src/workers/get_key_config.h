// TGetKeyConfig: downloads the key configuration (the application keys) after the login. The
// main window goes on with what follows the login once it has the answer, so the window stays
// usable (and can be closed) while a slow site answers. It sends WM_KEYCONFIG_READY with the
// bytes, or with nothing after any failure, and frees itself.
#pragma once

#include <string>

#include "facilities/http/http_client.h"
#include "platform/api/desktop.h"
#include "platform/common/worker_thread.h"

namespace marvis {

class TGetKeyConfig final : public platform::WorkerThread {
 public:
  TGetKeyConfig(platform::Desktop& desktop, platform::WindowHandle reply_window,
                std::string address);

 protected:
  void Execute() override;
  void OnStopRequested() override { http_.Abort(); }

 private:
  platform::Desktop& desktop_;
  const platform::WindowHandle reply_window_;
  const std::string address_;
  THttpClient http_;
};

}  // namespace marvis
