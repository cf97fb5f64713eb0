#include "platform/automation/automation_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/common/codepage.h"
#include "platform/common/png_codec.h"

namespace marvis::platform {
namespace {

using nlohmann::json;

json RectJson(const Rect& r) {
  return json::array({r.left, r.top, r.Width(), r.Height()});
}

Rect RectFrom(const json& j) {
  if (!j.is_array() || j.size() != 4)
    throw std::invalid_argument("a rect is [left, top, width, height]");
  return Rect::FromSize(j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>());
}

MouseButton ButtonFrom(const json& request) {
  std::string button = request.value("button", "left");
  if (button == "left") return MouseButton::Left;
  if (button == "right") return MouseButton::Right;
  if (button == "middle") return MouseButton::Middle;
  throw std::invalid_argument("button is left, right or middle");
}

Point PointFrom(const json& request) {
  return {request.at("x").get<int>(), request.at("y").get<int>()};
}

// JSON texts are UTF-8; the program's texts are GBK.
std::string Out(const std::string& gbk) {
  return GbkToUtf8(gbk);
}
std::string In(const std::string& utf8) {
  return Utf8ToGbk(utf8);
}

class Handler {
 public:
  Handler(Desktop& desktop, AutomationTarget& target) : desktop_(desktop), target_(target) {}

  json Handle(const json& request) {
    const std::string op = request.at("op").get<std::string>();
    if (op == "ping") return {};
    if (op == "windows") return Windows();
    if (op == "controls") return Controls(Window(request.at("window")));
    if (op == "edit_text") return {{"text", Out(target_.EditText(Window(request.at("edit"))))}};
    if (op == "move") return Do([&] { target_.MouseMove(PointFrom(request)); });
    if (op == "press")
      return Do([&] { target_.MouseDown(PointFrom(request), ButtonFrom(request)); });
    if (op == "release")
      return Do([&] { target_.MouseUp(PointFrom(request), ButtonFrom(request)); });
    if (op == "click") return Click(PointFrom(request), ButtonFrom(request));
    if (op == "click_control")
      return ClickControl(Window(request.at("window")), In(request.at("name").get<std::string>()),
                          ButtonFrom(request));
    if (op == "type")
      return Do([&] { target_.TypeText(In(request.at("text").get<std::string>())); });
    if (op == "key") return Do([&] { target_.PressKey(request.at("key").get<int>()); });
    if (op == "drop_files")
      return Do([&] {
        target_.DropFiles(Window(request.at("window")),
                          request.at("paths").get<std::vector<std::string>>());
      });
    if (op == "add_foreign")
      return {{"handle",
               target_.AddForeignWindow(
                   RectFrom(request.at("rect")), request.value("class", "Internet Explorer_Server"),
                   request.value("address", ""), In(request.value("caption", "")))}};
    if (op == "change_foreign") {
      std::optional<Rect> rect;
      std::optional<std::string> address;
      if (request.contains("rect")) rect = RectFrom(request["rect"]);
      if (request.contains("address")) address = request["address"].get<std::string>();
      return Do([&] {
        target_.ChangeForeignWindow(request.at("handle").get<WindowHandle>(), rect, address);
      });
    }
    if (op == "remove_foreign")
      return Do([&] { target_.RemoveForeignWindow(request.at("handle").get<WindowHandle>()); });
    if (op == "navigate")
      return Do([&] {
        target_.BrowserNavigate(Window(request.at("browser")),
                                request.at("address").get<std::string>());
      });
    if (op == "tray_double_click") return Do([&] { target_.TrayDoubleClick(); });
    if (op == "tray_menu") return Do([&] { target_.TrayContextMenu(); });
    if (op == "answer_dialog") {
      DialogAnswer answer;
      answer.result = request.value("result", "ok");
      answer.text = In(request.value("text", ""));
      if (request.contains("color")) answer.color = request["color"].get<uint32_t>();
      return Do([&] { target_.AnswerNextDialog(answer); });
    }
    if (op == "advance") return Do([&] { target_.AdvanceClock(request.at("ms").get<int>()); });
    if (op == "screenshot") {
      Image image = request.contains("window") ? target_.ScreenshotWindow(Window(request["window"]))
                                               : target_.ScreenshotScreen();
      WritePng(request.at("path").get<std::string>(), image);
      return {{"width", image.width}, {"height", image.height}};
    }
    if (op == "shell_log") {
      json entries = json::array();
      for (const ShellRecord& r : target_.ShellLog())
        entries.push_back({{"verb", r.verb},
                           {"target", Out(r.target)},
                           {"parameters", Out(r.parameters)},
                           {"directory", r.directory}});
      return {{"entries", entries}};
    }
    if (op == "dialog_log") {
      json entries = json::array();
      for (const DialogRecord& r : target_.DialogLog())
        entries.push_back({{"kind", r.kind},
                           {"caption", Out(r.caption)},
                           {"text", Out(r.text)},
                           {"answer", Out(r.answer)}});
      return {{"entries", entries}};
    }
    if (op == "quit") return Do([&] { desktop_.RequestQuit(0); });
    throw std::invalid_argument("unknown op \"" + op + "\"");
  }

 private:
  template <typename F>
  json Do(F&& action) {
    action();
    return json::object();
  }

  // A window by handle (number) or by name (the frontmost visible window of that name).
  WindowHandle Window(const json& which) {
    if (which.is_number_unsigned() || which.is_number_integer()) return which.get<WindowHandle>();
    std::string name = which.get<std::string>();
    std::vector<WindowInfo> windows = target_.ListWindows();
    for (const WindowInfo& w : windows)
      if (w.name == name && w.visible) return w.handle;
    for (const WindowInfo& w : windows)
      if (w.name == name) return w.handle;
    throw std::invalid_argument("no window named \"" + name + "\"");
  }

  json Windows() {
    json list = json::array();
    for (const WindowInfo& w : target_.ListWindows())
      list.push_back({{"handle", w.handle},
                      {"parent", w.parent},
                      {"owner", w.owner},
                      {"name", w.name},
                      {"caption", Out(w.caption)},
                      {"class", w.class_name},
                      {"bounds", RectJson(w.bounds)},
                      {"visible", w.visible},
                      {"minimized", w.minimized},
                      {"topmost", w.topmost},
                      {"opacity", w.opacity},
                      {"foreign", w.foreign}});
    return {{"windows", list}};
  }

  json Controls(WindowHandle window) {
    json list = json::array();
    for (const ControlInfo& c : target_.DescribeControls(window)) {
      json state = json::object();
      for (const auto& [key, value] : c.state)
        state[key] = Out(value);
      list.push_back(
          {{"name", Out(c.name)}, {"type", c.type}, {"rect", RectJson(c.rect)}, {"state", state}});
    }
    return {{"controls", list}};
  }

  json Click(Point p, MouseButton button) {
    target_.MouseMove(p);
    target_.MouseDown(p, button);
    target_.MouseUp(p, button);
    return json::object();
  }

  json ClickControl(WindowHandle window, const std::string& name, MouseButton button) {
    Rect bounds;
    for (const WindowInfo& w : target_.ListWindows())
      if (w.handle == window) bounds = w.bounds;
    for (const ControlInfo& c : target_.DescribeControls(window)) {
      if (c.name != name) continue;
      Point center{bounds.left + (c.rect.left + c.rect.right) / 2,
                   bounds.top + (c.rect.top + c.rect.bottom) / 2};
      return Click(center, button);
    }
    throw std::invalid_argument("no control named \"" + Out(name) + "\"");
  }

  Desktop& desktop_;
  AutomationTarget& target_;
};

}  // namespace

AutomationServer::AutomationServer(Desktop& desktop, AutomationTarget& target,
                                   std::filesystem::path socket_path)
    : desktop_(desktop), target_(target), socket_path_(std::move(socket_path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path_.string().size() >= sizeof address.sun_path)
    throw std::runtime_error("automation socket path too long: " + socket_path_.string());
  std::strcpy(address.sun_path, socket_path_.c_str());
  ::unlink(socket_path_.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 4) != 0 || ::pipe(stop_pipe_) != 0) {
    std::string error = std::strerror(errno);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    throw std::runtime_error("cannot serve automation at " + socket_path_.string() + ": " + error);
  }
  thread_ = std::thread([this] { Serve(); });
}

AutomationServer::~AutomationServer() {
  char stop = 1;
  (void)!::write(stop_pipe_[1], &stop, 1);
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  ::unlink(socket_path_.c_str());
}

void AutomationServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ServeClient(client);
    ::close(client);
  }
}

void AutomationServer::ServeClient(int client) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    ssize_t got = ::read(client, buffer, sizeof buffer);
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::string answer = HandleLine(line) + "\n";
      for (size_t sent = 0; sent < answer.size();) {
        ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
    }
  }
}

std::string AutomationServer::HandleLine(const std::string& line) {
  json answer;
  try {
    json request = json::parse(line);
    json result;
    std::string error;
    bool ran = desktop_.Synchronize([&] {
      try {
        result = Handler(desktop_, target_).Handle(request);
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
    if (!ran) error = "the program is ending";
    if (error.empty()) {
      answer = result.is_object() ? result : json::object();
      answer["ok"] = true;
    } else {
      answer = {{"ok", false}, {"error", error}};
    }
  } catch (const std::exception& e) {
    answer = {{"ok", false}, {"error", e.what()}};
  }
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace marvis::platform
