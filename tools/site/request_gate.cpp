#include "site/request_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/common/text.h"

namespace marvis::site {
namespace {

using Clock = std::chrono::steady_clock;

// How long a worker waits for a slow reader to take the next part of an answer.
constexpr auto kWriteWait = std::chrono::seconds(5);
// How long the front waits before it tries again to accept when the process has no
// descriptors left and no waiting connection to let go.
constexpr int kNoDescriptorsPauseMs = 100;

struct Connection {
  int fd = -1;
  std::string buffer;  // received, not yet served
  size_t scanned = 0;  // bytes of `buffer` searched for the end of the head
  Clock::time_point since;
  Clock::time_point deadline;
  size_t served = 0;

  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits until `fd` has `events` or `deadline` passes.
bool WaitUntil(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd, events, 0};
    int rc = ::poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

void Address(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  char text[INET6_ADDRSTRLEN] = "";
  port = 0;
  if (rc != 0) return;
  if (address.ss_family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// A connection as the HTTP library reads and writes it: first what the front already
// received, then the socket, all of it within the request's time.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, Clock::time_point deadline)
      : connection_(connection), deadline_(deadline) {}
  // What is left unread goes back to the connection for its next request.
  ~ConnectionStream() override { connection_.buffer.erase(0, offset_); }

  bool is_readable() const override {
    return offset_ < connection_.buffer.size() || WaitUntil(connection_.fd, POLLIN, deadline_);
  }
  bool is_writable() const override {
    return WaitUntil(connection_.fd, POLLOUT, Clock::now() + kWriteWait);
  }
  ssize_t read(char* ptr, size_t size) override {
    std::string& buffer = connection_.buffer;
    if (offset_ == buffer.size()) {
      buffer.clear();
      offset_ = 0;
      char chunk[16 * 1024];
      for (;;) {
        if (!WaitUntil(connection_.fd, POLLIN, deadline_)) return -1;
        ssize_t got = ::recv(connection_.fd, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return got;
        buffer.append(chunk, static_cast<size_t>(got));
        break;
      }
    }
    size_t n = std::min(size, buffer.size() - offset_);
    std::memcpy(ptr, buffer.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      ssize_t sent = ::send(connection_.fd, ptr, size, MSG_NOSIGNAL);
      if (sent >= 0) return sent;
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !is_writable()) return -1;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(connection_.fd, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(connection_.fd, false, ip, port);
  }
  socket_t socket() const override { return connection_.fd; }

 private:
  Connection& connection_;
  Clock::time_point deadline_;
  size_t offset_ = 0;
};

enum class Readiness { kPartial, kWhole, kHeadTooLarge, kBodyTooLarge };

// Where the head ends ("\n\r\n" or "\n\n"), searching from `c.scanned`; remembers how far it
// looked, so each byte is searched about once however slowly it comes.
std::optional<size_t> HeadEnd(Connection& c) {
  const std::string& b = c.buffer;
  for (size_t i = b.find('\n', c.scanned); i != std::string::npos; i = b.find('\n', i + 1)) {
    if (i + 1 >= b.size() || (b[i + 1] == '\r' && i + 2 >= b.size())) {
      c.scanned = i;  // the next bytes decide
      return std::nullopt;
    }
    if (b[i + 1] == '\n') return i + 2;
    if (b[i + 1] == '\r' && b[i + 2] == '\n') return i + 3;
  }
  c.scanned = b.size();
  return std::nullopt;
}

Readiness Judge(Connection& c, const GateLimits& limits) {
  std::optional<size_t> head_end = HeadEnd(c);
  if (!head_end)
    return c.buffer.size() > limits.max_head ? Readiness::kHeadTooLarge : Readiness::kPartial;
  if (*head_end > limits.max_head) return Readiness::kHeadTooLarge;
  std::string_view head(c.buffer.data(), *head_end);
  std::optional<uint64_t> length;
  bool wait_for_body = true;
  for (size_t start = head.find('\n') + 1; start < head.size();) {
    size_t end = head.find('\n', start);
    std::string_view line = head.substr(start, end - start);
    start = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = platform::Trim(line.substr(0, colon));
    std::string_view value = platform::Trim(line.substr(colon + 1));
    if (platform::SameTextAscii(name, "Content-Length")) {
      uint64_t n = 0;
      auto [end_of_number, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (error == std::errc() && end_of_number == value.data() + value.size())
        length = n;
      else
        wait_for_body = false;  // the library answers 400
    } else if (platform::SameTextAscii(name, "Transfer-Encoding") ||
               (platform::SameTextAscii(name, "Expect") &&
                platform::AsciiLower(value) == "100-continue")) {
      // A chunked body is read by the worker within the request time; a client that expects
      // "100 Continue" sends its body only after the answer.
      wait_for_body = false;
    }
  }
  if (length && *length > limits.max_body) return Readiness::kBodyTooLarge;
  if (!wait_for_body || !length) return Readiness::kWhole;
  return c.buffer.size() - *head_end >= *length ? Readiness::kWhole : Readiness::kPartial;
}

// A short answer from the front itself, sent if the client takes it at once, before hanging up.
void Answer(int fd, const char* status) {
  std::string text =
      std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

int Listen(const std::string& bind, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(bind.empty() ? nullptr : bind.c_str(), service.c_str(), &hints, &found) != 0)
    return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    // Not SO_REUSEPORT: a site left running must make a new one fail instead of quietly
    // taking half of its requests.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace

struct RequestGate::Impl {
  GateLimits limits;
  Serve serve;
  int listen_fd = -1;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};

  std::mutex mutex;
  std::condition_variable ready_cv;
  std::deque<std::unique_ptr<Connection>> ready;      // whole requests for the workers
  std::vector<std::unique_ptr<Connection>> returned;  // served, kept alive, back to the front

  std::vector<std::unique_ptr<Connection>> waiting;  // the front's alone

  void Work();
  void Wake() {
    uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }
  void Dispatch(std::unique_ptr<Connection> c) {
    {
      std::lock_guard lock(mutex);
      ready.push_back(std::move(c));
    }
    ready_cv.notify_one();
  }
  // Dispatches a connection whose request is whole, answers and drops one that cannot be
  // served, and keeps the others waiting.
  void Consider(std::unique_ptr<Connection> c);
  // False when the process ran out of descriptors with no waiting connection to let go.
  bool AcceptAll();
  void ReadFrom(size_t index);
  void LetGoOldest();
};

void RequestGate::Impl::Consider(std::unique_ptr<Connection> c) {
  switch (Judge(*c, limits)) {
    case Readiness::kWhole:
      return Dispatch(std::move(c));
    case Readiness::kHeadTooLarge:
      return Answer(c->fd, "431 Request Header Fields Too Large");
    case Readiness::kBodyTooLarge:
      return Answer(c->fd, "413 Payload Too Large");
    case Readiness::kPartial:
      waiting.push_back(std::move(c));
      return;
  }
}

void RequestGate::Impl::LetGoOldest() {
  auto oldest = std::min_element(waiting.begin(), waiting.end(),
                                 [](auto& a, auto& b) { return a->since < b->since; });
  if (oldest != waiting.end()) waiting.erase(oldest);
}

bool RequestGate::Impl::AcceptAll() {
  for (;;) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno != EMFILE && errno != ENFILE) return true;  // none left to accept
      if (waiting.empty()) return false;
      LetGoOldest();
      continue;
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (waiting.size() >= limits.max_waiting) LetGoOldest();
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->since = Clock::now();
    c->deadline = c->since + limits.request_time;
    waiting.push_back(std::move(c));
  }
}

void RequestGate::Impl::ReadFrom(size_t index) {
  Connection& c = *waiting[index];
  char chunk[16 * 1024];
  ssize_t got = ::recv(c.fd, chunk, sizeof chunk, 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  std::unique_ptr<Connection> taken = std::move(waiting[index]);
  waiting[index] = std::move(waiting.back());
  waiting.pop_back();
  if (got <= 0) return;  // the client hung up
  // A kept-alive connection gets the whole request time from its next request's first byte.
  if (taken->buffer.empty()) taken->deadline = Clock::now() + limits.request_time;
  taken->buffer.append(chunk, static_cast<size_t>(got));
  Consider(std::move(taken));
}

void RequestGate::Impl::Work() {
  for (;;) {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock lock(mutex);
      ready_cv.wait(lock, [&] { return stopping || !ready.empty(); });
      if (stopping) return;
      c = std::move(ready.front());
      ready.pop_front();
    }
    bool last = ++c->served >= limits.max_requests_per_connection;
    bool closed = false;
    bool reusable;
    {
      ConnectionStream stream(*c, Clock::now() + limits.request_time);
      reusable = serve(stream, last, closed) && !closed && !last;
    }
    if (!reusable || stopping) continue;  // the connection closes as it goes
    // Waiting for the next request, or for the rest of one that came with this one.
    c->since = Clock::now();
    c->deadline = c->since + (c->buffer.empty() ? limits.idle_time : limits.request_time);
    c->scanned = 0;
    {
      std::lock_guard lock(mutex);
      returned.push_back(std::move(c));
    }
    Wake();
  }
}

RequestGate::RequestGate(const std::string& bind, int port, GateLimits limits, Serve serve)
    : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  impl_->serve = std::move(serve);
  impl_->listen_fd = Listen(bind, port);
  if (impl_->listen_fd < 0)
    throw std::runtime_error("cannot listen on " + bind + ":" + std::to_string(port));
  impl_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->wake_fd < 0) {
    ::close(impl_->listen_fd);
    throw std::runtime_error("cannot serve: " + std::string(std::strerror(errno)));
  }
}

RequestGate::~RequestGate() {
  Stop();
  ::close(impl_->listen_fd);
  ::close(impl_->wake_fd);
}

int RequestGate::port() const {
  std::string ip;
  int port = 0;
  Address(impl_->listen_fd, false, ip, port);
  return port;
}

int RequestGate::listening_socket() const {
  return impl_->listen_fd;
}

void RequestGate::Stop() {
  impl_->stopping = true;
  impl_->Wake();
  impl_->ready_cv.notify_all();
}

void RequestGate::Run() {
  Impl& impl = *impl_;
  std::vector<std::thread> workers;
  for (size_t i = 0; i < impl.limits.workers; ++i)
    workers.emplace_back([&impl] { impl.Work(); });

  std::vector<pollfd> fds;
  while (!impl.stopping) {
    fds.assign({{impl.wake_fd, POLLIN, 0}, {impl.listen_fd, POLLIN, 0}});
    Clock::time_point next = Clock::now() + std::chrono::seconds(60);
    for (const auto& c : impl.waiting) {
      fds.push_back({c->fd, POLLIN, 0});
      next = std::min(next, c->deadline);
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    int rc =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(wait.count() + 1, 0)));
    if (rc < 0 && errno != EINTR) break;
    if (impl.stopping) break;

    // The waiting connections first (their indexes are those of this round's poll), then the
    // ones that come back from the workers and the new ones.
    for (size_t i = fds.size(); i-- > 2;)
      if (fds[i].revents) impl.ReadFrom(i - 2);
    if (fds[0].revents) {
      uint64_t count;
      (void)!::read(impl.wake_fd, &count, sizeof count);
      std::vector<std::unique_ptr<Connection>> back;
      {
        std::lock_guard lock(impl.mutex);
        back.swap(impl.returned);
      }
      for (auto& c : back)
        impl.Consider(std::move(c));  // a pipelined request may be whole already
    }
    if (fds[1].revents && !impl.AcceptAll()) ::poll(nullptr, 0, kNoDescriptorsPauseMs);
    // Requests not whole in time: answered 408 and let go.
    const Clock::time_point now = Clock::now();
    std::erase_if(impl.waiting, [&](const std::unique_ptr<Connection>& c) {
      if (c->deadline > now) return false;
      if (!c->buffer.empty()) Answer(c->fd, "408 Request Timeout");
      return true;
    });
  }

  impl.stopping = true;
  impl.ready_cv.notify_all();
  for (std::thread& worker : workers)
    worker.join();
  impl.waiting.clear();
  std::lock_guard lock(impl.mutex);
  impl.ready.clear();
  impl.returned.clear();
}

}  // namespace marvis::site
