/*
 * Logs in with a form post, then fetches two user-centre pages over the same client, so the
 * session cookies carry over. The pages are converted to GBK and parsed into account_. Execute
 * copies the result and the credentials into the shared object before answering, so the reply is 1
 * only after a recognised login and 2 otherwise.
 */
#include "workers/get_user_info.h"

#include "platform/api/messages.h"
#include "platform/common/codepage.h"
#include "workers/account_pages.h"

namespace marvis {

TGetUserInfo::TGetUserInfo(platform::Desktop& desktop, TCommon& common,
                           platform::WindowHandle reply_window, std::string password,
                           std::string user_name_utf8, std::string home)
    : WorkerThread(true),
      desktop_(desktop),
      common_(common),
      reply_window_(reply_window),
      password_(std::move(password)),
      user_name_(std::move(user_name_utf8)),
      home_(std::move(home)) {
  http_.HandleRedirects = true;
  http_.AllowCookies = true;
  http_.ForceEncodeParams = true;
  http_.ProtocolVersion = THttpVersion::Http11;
}

void TGetUserInfo::Execute() {
  // A stop after the first page skips the second but still reports success with what was read.
  if (CheckLogin() == "Login" && !StopRequested()) {
    ReadUserCenter();
    if (!StopRequested()) ReadRecomUrl();
    // Written before the answer is sent: the login window reads it while this thread waits.
    common_.UserInfo = account_;
    common_.UserName = user_name_;
    common_.UserPass = password_;
    desktop_.Send(reply_window_, WM_LOGIN_RESULT, 1, 0);
  } else {
    desktop_.Send(reply_window_, WM_LOGIN_RESULT, 2, 0);
  }
}

std::string TGetUserInfo::CheckLogin() {
  try {
    const std::string body = http_.PostForm(home_ + "/user/checklogin.php",
                                            {"username=" + user_name_, "password=" + password_});
    // Acceptance is judged only by the body naming the user-centre page; any other body is a
    // failure.
    if (body.find("center.php") != std::string::npos) return "Login";
  } catch (const EHttpError&) {
    // No connection, an error status, a broken answer: the login failed.
  }
  return "Error";
}

std::string TGetUserInfo::FetchPage(const std::string& path) {
  try {
    return platform::Utf8ToGbk(http_.GetText(home_ + path));
  } catch (const EHttpError&) {
    return {};
  }
}

void TGetUserInfo::ReadUserCenter() {
  ReadUserCenterPage(FetchPage("/user/center.php"), account_);
}

void TGetUserInfo::ReadRecomUrl() {
  ReadRecomUrlPage(FetchPage("/user/tuiguang_url.php"), account_);
}

}  // namespace marvis
