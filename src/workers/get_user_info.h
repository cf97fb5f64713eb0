// TGetUserInfo: checks a user name and password against the rebate site and, when they are
// accepted, reads the user's data from two pages of the user centre into the shared services
// object. One worker per login attempt; it answers the login window with exactly one
// WM_LOGIN_RESULT (1 success, 2 failure), sent and waited for, and frees itself.
#pragma once

#include <string>

#include "app/common.h"
#include "facilities/http/http_client.h"
#include "platform/api/desktop.h"
#include "platform/common/worker_thread.h"

namespace marvis {

class TGetUserInfo final : public platform::WorkerThread {
 public:
  // `password` as typed (GBK, trimmed by the caller), `user_name_utf8` the name in UTF-8.
  TGetUserInfo(platform::Desktop& desktop, TCommon& common, platform::WindowHandle reply_window,
               std::string password, std::string user_name_utf8, std::string home);

  // "Login" when the site accepted the form, "Error" otherwise.
  std::string CheckLogin();
  void ReadUserCenter();
  void ReadRecomUrl();
  const TUserInfo& Account() const { return account_; }

 protected:
  void Execute() override;
  void OnStopRequested() override { http_.Abort(); }

 private:
  // GET with the login's cookies, the body from UTF-8 to GBK; any failure is an empty page.
  std::string FetchPage(const std::string& path);

  platform::Desktop& desktop_;
  TCommon& common_;
  const platform::WindowHandle reply_window_;
  const std::string password_;
  const std::string user_name_;
  const std::string home_;
  THttpClient http_;
  TUserInfo account_;
};

}  // namespace marvis
