/*
 * Serves the automation socket. An accepting thread takes each connection, checks the peer's user
 * id and hands it to a thread of its own; that thread splits the byte stream into lines and
 * answers each through HandleLine. HandleLine parses the request and runs Handler on the GUI
 * thread through Desktop::Synchronize. Handler maps each "op" to AutomationTarget calls,
 * converting text between UTF-8 and GBK and numbers through the argument checks. A byte on the
 * stop pipe ends all polling threads, which the destructor then joins; once the loop has ended, a
 * few ops run directly and "let_go" releases WaitForRelease.
 */
#include "platform/automation/automation_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "platform/automation/automation_arguments.h"
#include "platform/common/codepage.h"
#include "platform/common/png_codec.h"

namespace marvis::platform {
namespace {

using nlohmann::json;

json RectJson(const Rect& r) {
  // Rects are sent as [left, top, width, height], the same shape that RectArgument reads.
  return json::array({r.left, r.top, r.Width(), r.Height()});
}

MouseButton ButtonFrom(const json& request) {
  // A request without "button" means the left button; any other string is refused.
  std::string button = request.value("button", "left");
  if (button == "left") return MouseButton::Left;
  if (button == "right") return MouseButton::Right;
  if (button == "middle") return MouseButton::Middle;
  throw std::invalid_argument("button is left, right or middle");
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
    // at throws when "op" is missing, and get throws when it is not a string. HandleLine turns
    // either into an ok:false answer.
    const std::string op = request.at("op").get<std::string>();
    // ping returns null, and HandleLine replaces a non-object result with an empty object before
    // adding "ok".
    if (op == "ping") return {};
    if (op == "windows") return Windows();
    if (op == "controls") return Controls(Window(request.at("window")));
    if (op == "edit_text") return {{"text", Out(target_.EditText(Window(request.at("edit"))))}};
    if (op == "move") return Do([&] { target_.MouseMove(PointArgument(request)); });
    if (op == "press")
      return Do([&] { target_.MouseDown(PointArgument(request), ButtonFrom(request)); });
    if (op == "release")
      return Do([&] { target_.MouseUp(PointArgument(request), ButtonFrom(request)); });
    // Click moves first, so the target sees the pointer at p before the press and the release.
    if (op == "click") return Click(PointArgument(request), ButtonFrom(request));
    if (op == "click_control")
      return ClickControl(Window(request.at("window")), In(request.at("name").get<std::string>()),
                          ButtonFrom(request));
    if (op == "type")
      return Do([&] { target_.TypeText(In(request.at("text").get<std::string>())); });
    if (op == "key")
      return Do([&] { target_.PressKey(static_cast<int>(WholeArgument(request, "key", 0, 255))); });
    if (op == "drop_files")
      return Do([&] {
        target_.DropFiles(Window(request.at("window")),
                          request.at("paths").get<std::vector<std::string>>());
      });
    // The class defaults to "Internet Explorer_Server". Only the caption is converted to GBK; the
    // class and the address are passed on as sent.
    if (op == "add_foreign")
      return {{"handle", target_.AddForeignWindow(
                             RectArgument(request.at("rect"), desktop_.ScreenSize()),
                             request.value("class", "Internet Explorer_Server"),
                             request.value("address", ""), In(request.value("caption", "")))}};
    if (op == "change_foreign") {
      std::optional<Rect> rect;
      std::optional<std::string> address;
      // Only the fields present in the request are set. An absent rect or address stays nullopt
      // and is passed on that way.
      if (request.contains("rect")) rect = RectArgument(request["rect"], desktop_.ScreenSize());
      if (request.contains("address")) address = request["address"].get<std::string>();
      return Do([&] {
        target_.ChangeForeignWindow(HandleArgument(request.at("handle"), "handle"), rect, address);
      });
    }
    if (op == "remove_foreign")
      return Do(
          [&] { target_.RemoveForeignWindow(HandleArgument(request.at("handle"), "handle")); });
    if (op == "navigate")
      return Do([&] {
        target_.BrowserNavigate(Window(request.at("browser")),
                                request.at("address").get<std::string>());
      });
    if (op == "tray_double_click") return Do([&] { target_.TrayDoubleClick(); });
    if (op == "tray_menu") return Do([&] { target_.TrayContextMenu(); });
    if (op == "tray") {
      const TrayInfo tray = target_.TrayState();
      // The picture is reported only as [width, height], without its pixels.
      return {
          {"available", tray.available}, {"shown", tray.shown},
          {"hint", Out(tray.hint)},      {"tooltip", Out(tray.tooltip)},
          {"rect", RectJson(tray.rect)}, {"picture", {tray.picture.width, tray.picture.height}}};
    }
    if (op == "answer_dialog") {
      DialogAnswer answer;
      // result is passed on as sent, with no check here, and text is converted to GBK.
      answer.result = request.value("result", "ok");
      answer.text = In(request.value("text", ""));
      if (request.contains("color"))
        answer.color = static_cast<uint32_t>(WholeArgument(request, "color", 0, 0xFFFFFFFF));
      return Do([&] { target_.AnswerNextDialog(answer); });
    }
    if (op == "advance")
      return Do([&] {
        // kMaxAdvanceMs (86,400,000) fits in int, so the cast after the check is exact.
        target_.AdvanceClock(static_cast<int>(WholeArgument(request, "ms", 0, kMaxAdvanceMs)));
      });
    if (op == "screenshot") {
      // A window picture goes through the size check in ScreenshotWindow; the screen picture comes
      // straight from the target.
      Image image = request.contains("window") ? ScreenshotWindow(Window(request["window"]))
                                               : target_.ScreenshotScreen();
      // The file is written at the path the client names, and the answer carries only the image
      // size.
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
    if (op == "let_go") return json::object();  // lets a lingering program end (once it has)
    // The quoted op name goes into the error text, which becomes the answer's "error".
    throw std::invalid_argument("unknown op \"" + op + "\"");
  }

 private:
  template <typename F>
  json Do(F&& action) {
    // The action runs for its effect, and the answer is an empty object. Any exception passes up
    // to the catch in HandleLine.
    action();
    return json::object();
  }

  // A window by handle (number) or by name (the frontmost visible window of that name).
  WindowHandle Window(const json& which) {
    // A number is taken as a handle, checked only to be non-negative, and not looked up in the
    // window list.
    if (which.is_number()) return HandleArgument(which, "window");
    // get throws for anything that is neither a number nor a string.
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
      // Every state value is converted from GBK, while the keys are sent as they are.
      for (const auto& [key, value] : c.state)
        state[key] = Out(value);
      list.push_back(
          {{"name", Out(c.name)}, {"type", c.type}, {"rect", RectJson(c.rect)}, {"state", state}});
    }
    return {{"controls", list}};
  }

  // A window's picture is as large as the window: one larger than the screen is refused
  // rather than drawn into a buffer of any size.
  Image ScreenshotWindow(WindowHandle window) {
    Size screen = desktop_.ScreenSize();
    // A handle missing from the list skips this check and goes to the target as it is.
    for (const WindowInfo& w : target_.ListWindows())
      if (w.handle == window &&
          (w.bounds.Width() > screen.width || w.bounds.Height() > screen.height))
        throw std::invalid_argument("the window is larger than the screen");
    return target_.ScreenshotWindow(window);
  }

  json Click(Point p, MouseButton button) {
    target_.MouseMove(p);
    target_.MouseDown(p, button);
    target_.MouseUp(p, button);
    return json::object();
  }

  json ClickControl(WindowHandle window, const std::string& name, MouseButton button) {
    Rect bounds;
    // The window's bounds offset the control rects. When the window is not listed, bounds keeps
    // its default value.
    for (const WindowInfo& w : target_.ListWindows())
      if (w.handle == window) bounds = w.bounds;
    for (const ControlInfo& c : target_.DescribeControls(window)) {
      // The first control whose name matches exactly is clicked. For example, a window at (100,
      // 50) with a control rect (10, 20)-(30, 40) gives the center (100+20, 50+30) = (120, 80).
      if (c.name != name) continue;
      Point center{bounds.left + (c.rect.left + c.rect.right) / 2,
                   bounds.top + (c.rect.top + c.rect.bottom) / 2};
      return Click(center, button);
    }
    // name was converted to GBK by the caller, so it is converted back to UTF-8 for the error
    // text.
    throw std::invalid_argument("no control named \"" + Out(name) + "\"");
  }

  Desktop& desktop_;
  AutomationTarget& target_;
};

}  // namespace

namespace {

// Binds a listening socket at `path` that only this user can reach. The socket is made in a
// fresh private folder beside `path`, given mode 0600 there whatever the umask says, and then
// moved into place: at its final path it never exists with looser permissions.
int ListenPrivately(const std::filesystem::path& path) {
  auto fail = [&](const std::string& why) {
    return std::runtime_error("cannot serve automation at " + path.string() + ": " + why);
  };
  std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
  // mkdtemp replaces the XXXXXX in place, changing folder's text, so temp is rebuilt after the
  // call.
  std::string folder = (parent / ".XXXXXX").string();
  std::string temp = folder + "/s";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Both the final path and the temporary one must fit sun_path with its NUL. mkdtemp keeps the
  // name's length, so checking temp before the call is enough.
  if (path.string().size() >= sizeof address.sun_path || temp.size() >= sizeof address.sun_path)
    throw std::runtime_error("automation socket path too long: " + path.string());
  if (!mkdtemp(folder.data())) throw fail(std::strerror(errno));
  temp = folder + "/s";
  std::strcpy(address.sun_path, temp.c_str());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The steps run in short-circuit order: bind creates the file, chmod tightens it, listen starts,
  // then rename moves the socket over path, replacing any stale socket file there.
  bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::chmod(temp.c_str(), 0600) == 0 && ::listen(fd, SOMAXCONN) == 0 &&
            ::rename(temp.c_str(), path.c_str()) == 0;
  // errno is captured before unlink and rmdir can change it, and it is used only on failure.
  std::string error = std::strerror(errno);
  ::unlink(temp.c_str());  // still there only when something failed
  ::rmdir(folder.c_str());
  if (!ok) {
    if (fd >= 0) ::close(fd);
    throw fail(error);
  }
  return fd;
}

// The user id of the process at the other end of a connection, or nothing.
std::optional<uid_t> PeerUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // A failed query gives nullopt, which never equals geteuid(), so the connection is refused.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return peer.uid;
}

std::string ErrorLine(const std::string& error) {
  return json{{"ok", false}, {"error", error}}.dump() + "\n";
}

// Says why, if the peer listens at once, and hangs up.
void Refuse(int fd, const std::string& why) {
  // MSG_DONTWAIT keeps a peer that is not reading from blocking the accepting thread; the line is
  // then simply dropped.
  std::string line = ErrorLine(why);
  (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

}  // namespace

// done is set by the client's own thread after it stops serving. The accepting thread reads it to
// know that joining will not block.
struct AutomationServer::Client {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
};

AutomationServer::AutomationServer(Desktop& desktop, AutomationTarget& target,
                                   std::filesystem::path socket_path)
    : desktop_(desktop), target_(target), socket_path_(std::move(socket_path)) {
  listen_fd_ = ListenPrivately(socket_path_);
  // The destructor never runs for a throwing constructor, so the listening socket and its file are
  // removed here.
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
    throw std::runtime_error("cannot serve automation: " + std::string(std::strerror(errno)));
  }
  // The thread starts last, once listen_fd_ and stop_pipe_ are ready for it.
  thread_ = std::thread([this] { Serve(); });
}

AutomationServer::~AutomationServer() {
  // The pipe stays readable once written: every thread that polls it sees the stop.
  char stop = 1;
  (void)!::write(stop_pipe_[1], &stop, 1);
  // The accepting thread is joined first, so clients_ no longer changes while this loop walks it.
  if (thread_.joinable()) thread_.join();
  for (auto& client : clients_) {
    // Client threads wait through WaitFor, which also watches the stop pipe.
    client->thread.join();
    ::close(client->fd);
  }
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  ::unlink(socket_path_.c_str());
}

void AutomationServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // poll blocks with no time-out, so only a connection, the stop byte or an error wakes it.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the pipe, whether data or an error, ends the loop.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    // Accepted sockets are non-blocking, so client threads read and send only after WaitFor, and
    // they handle EAGAIN.
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // The socket file's mode keeps other users out; this holds where a file system or a
    // lax folder does not.
    if (PeerUser(fd) != ::geteuid()) {
      Refuse(fd, "automation serves its own user only");
      continue;
    }
    // Clients that have gone are joined here, so the list holds the live ones.
    std::erase_if(clients_, [](const std::unique_ptr<Client>& client) {
      if (!client->done) return false;
      client->thread.join();
      ::close(client->fd);
      return true;
    });
    // The limit counts live clients after the reaping above, so the 33rd concurrent connection is
    // refused.
    if (clients_.size() >= kMaxClients) {
      Refuse(fd, "too many automation clients");
      continue;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    // The raw pointer stays valid because clients_ owns the Client until its thread has been
    // joined.
    Client* raw = client.get();
    client->thread = std::thread([this, raw] {
      ServeClient(raw->fd);
      ::shutdown(raw->fd, SHUT_RDWR);  // the peer sees the end now; the descriptor goes later
      raw->done = true;
    });
    clients_.push_back(std::move(client));
  }
}

bool AutomationServer::WaitFor(int fd, short events) const {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {stop_pipe_[0], POLLIN, 0}};
    // Waits with no time-out. When both fire, the stop pipe wins over a ready fd. An error or
    // hang-up on fd counts as ready, so the following read or send reports it.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents) return false;
    if (fds[0].revents) return true;
  }
}

bool AutomationServer::SendAll(int fd, const std::string& text) const {
  for (size_t sent = 0; sent < text.size();) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    // On a non-blocking socket, EAGAIN means the send buffer is full, so the code waits for room
    // (or the stop) and retries.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT)) return false;
      continue;
    }
    // Zero bytes sent, or any other error, ends the send with false.
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void AutomationServer::ServeClient(int client) {
  const std::string too_long =
      ErrorLine("request line longer than " + std::to_string(kMaxLineBytes) + " bytes");
  std::string pending;
  size_t scanned = 0;  // bytes of `pending` known to hold no line end: never searched again
  // Each client thread uses a 64 KiB buffer on its own stack.
  char buffer[64 * 1024];
  while (WaitFor(client, POLLIN)) {
    ssize_t got = ::read(client, buffer, sizeof buffer);
    // A spurious wake-up or an interrupt is retried, while 0 (the peer closed) or another error
    // ends the client.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
    size_t start = 0;
    // Complete lines are handled in order before the next read, and start marks the first byte not
    // yet handled.
    for (size_t end; (end = pending.find('\n', scanned)) != std::string::npos;) {
      // With kMaxLineBytes at 1 << 20, a line of 1,048,577 bytes gets the error and the connection
      // ends.
      if (end - start > kMaxLineBytes) {
        (void)SendAll(client, too_long);
        return;
      }
      // Answers go back in request order, one line each.
      std::string answer = HandleLine(pending.substr(start, end - start)) + "\n";
      if (!SendAll(client, answer)) return;
      start = scanned = end + 1;
    }
    // Handled lines are dropped. What remains holds no newline, so the next search starts at its
    // end.
    pending.erase(0, start);
    scanned = pending.size();
    // A partial line already beyond the limit is refused without waiting for its newline.
    if (pending.size() > kMaxLineBytes) {
      (void)SendAll(client, too_long);
      return;
    }
  }
}

void AutomationServer::WaitForRelease(std::chrono::milliseconds limit) {
  std::unique_lock lock(release_mutex_);
  // Returns on release or once limit passes. The predicate also covers a release that came before
  // the wait began.
  release_cv_.wait_for(lock, limit, [this] { return released_; });
}

std::string AutomationServer::HandleLine(const std::string& line) {
  json answer;
  try {
    // A parse error is caught by the outer try and gives ok:false with the parser's message.
    json request = json::parse(line);
    json result;
    std::string error;
    // Synchronize returns false when the action did not run.
    bool ran = desktop_.Synchronize([&] {
      try {
        result = Handler(desktop_, target_).Handle(request);
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
    if (!ran) {
      // The loop has ended: what the logs say is still there to read.
      const std::string op = request.value("op", "");
      // These ops run here on the client's own thread instead of the GUI thread.
      if (op == "ping" || op == "shell_log" || op == "dialog_log") {
        result = Handler(desktop_, target_).Handle(request);
      } else if (op == "let_go") {
        {
          std::lock_guard lock(release_mutex_);
          released_ = true;
        }
        release_cv_.notify_all();
      } else {
        error = "the program is ending";
      }
    }
    if (error.empty()) {
      // A result that is not an object, such as ping's null, becomes {} so that "ok" can be added
      // to it.
      answer = result.is_object() ? result : json::object();
      answer["ok"] = true;
    } else {
      answer = {{"ok", false}, {"error", error}};
    }
  } catch (const std::exception& e) {
    answer = {{"ok", false}, {"error", e.what()}};
  }
  // The replace handler puts U+FFFD for invalid UTF-8 in any text instead of throwing while
  // dumping.
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace marvis::platform
