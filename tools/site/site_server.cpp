#include "site/site_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "site/deployment.h"
#include "site/faults.h"
#include "site/request_gate.h"
#include "site/routes.h"
#include "site/web_text.h"

namespace marvis::site {
namespace {

// The front's limits: workers serve only requests that have arrived whole, so a few stalled
// answers (the stall and delay faults) and any number of slow clients leave the others served.
GateLimits Limits() {
  GateLimits limits;
  limits.workers = 32;
  limits.max_body = 1024 * 1024;  // far above the login form, the largest body the programs send
  return limits;
}

// The library's handling of one request, for connections that the front accepted and read.
class RoutingServer : public httplib::Server {
 public:
  // The library streams an answer from a content provider only while its own listening
  // socket is set (it takes an unset one for a server shutting down); the front's listening
  // socket stands in for it. The library never closes it: that is left to stop(), which is
  // never called.
  void ServeFor(int listening_socket) { svr_sock_ = listening_socket; }
  bool ServeRequest(httplib::Stream& stream, bool close_connection, bool& connection_closed) {
    return process_request(stream, close_connection, connection_closed, nullptr);
  }
};

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// The server hands handlers no socket, so the connection's socket is found by its two ports
// among the process's open files.
int FindConnectionSocket(int local_port, int remote_port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage local{}, remote{};
    socklen_t local_size = sizeof local, remote_size = sizeof remote;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0)
      continue;
    if (PortOf(local) == local_port && PortOf(remote) == remote_port) return fd;
  }
  return -1;
}

bool IsLoopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

std::string HomeFor(const std::string& bind, int port) {
  std::string host = bind;
  if (host.empty() || host == "0.0.0.0" || host == "::") host = "127.0.0.1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port);
}

}  // namespace

struct SiteServer::Impl {
  RoutingServer server;
  std::unique_ptr<RequestGate> gate;
  int port = 0;
  std::string home;
  std::unique_ptr<SiteRoutes> routes;
  FaultTable faults;
  RequestLog log;
  std::atomic<bool> stopping{false};

  void Handle(const httplib::Request& http_request, httplib::Response& response);
  void Control(const SiteRequest& request, const httplib::Request& http_request,
               httplib::Response& response);
  void ApplyFault(const Fault& fault, const SiteRequest& request,
                  const httplib::Request& http_request, httplib::Response& response);
  void Send(const Reply& reply, httplib::Response& response) const;
  // Sends the reply's headers and the first half of its body; `pause_ms` < 0 then drops the
  // connection, otherwise the rest follows after the pause.
  void SendInHalves(const Reply& reply, int pause_ms, httplib::Response& response);
  void Sleep(int milliseconds) const;
};

void SiteServer::Impl::Handle(const httplib::Request& http_request, httplib::Response& response) {
  SiteRequest request;
  request.method = http_request.method;
  request.target = http_request.target;
  request.path = NormalizePath(http_request.target);
  request.query = std::string(RawQuery(http_request.target));
  request.body = http_request.body;
  request.cookie = http_request.get_header_value("Cookie");

  if (request.path.starts_with("/_site/")) return Control(request, http_request, response);
  log.Add(request);
  if (std::optional<Fault> fault = faults.Take(request.path))
    return ApplyFault(*fault, request, http_request, response);
  Send(routes->Answer(request), response);
}

void SiteServer::Impl::Control(const SiteRequest& request, const httplib::Request& http_request,
                               httplib::Response& response) {
  auto answer = [&](int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
  };
  bool post = request.method == "POST";
  if (request.path == "/_site/log") {
    response.set_header("X-Site-Log-Dropped", std::to_string(log.Dropped()));
    return response.set_content(log.Text(), "text/plain; charset=utf-8");
  }
  if (request.path == "/_site/clear") {
    if (!post) return answer(405, "use POST");
    faults.Clear();
    log.Clear();
    return answer(200, "ok");
  }
  if (request.path == "/_site/version") {
    if (!post) return answer(405, "use POST");
    Fields fields = ParseFields(request.body, true);
    std::string text = FieldValue(fields, "text").value_or("");
    std::string date = FieldValue(fields, "date").value_or("");
    if (text.empty()) return answer(400, "needs text");
    if ((text + date).find_first_of("\r\n") != std::string::npos)
      return answer(400, "text and date are one line each");
    routes->PublishVersion(text, date);
    return answer(200, "ok");
  }
  if (request.path == "/_site/package") {
    if (!post) return answer(405, "use POST");
    // It serves any folder the site can read to whoever asks: never to another machine.
    if (!IsLoopback(http_request.remote_addr)) return answer(403, "only from this machine");
    std::filesystem::path folder = FieldValue(ParseFields(request.body, true), "dir").value_or("");
    if (!folder.is_absolute()) return answer(400, "needs dir, an absolute folder path");
    std::ostringstream warnings;
    try {
      routes->PublishPackage(BuildUpdatePackage(folder, warnings));
    } catch (const std::exception& error) {
      return answer(400, error.what());
    }
    return answer(200, warnings.str() + "ok");
  }
  if (request.path != "/_site/fault") return answer(404, "no such control path");
  if (!post) return answer(405, "use POST");

  Fields fields = ParseFields(request.body, true);
  std::string path = FieldValue(fields, "path").value_or("");
  std::optional<FaultKind> kind = ParseFaultKind(FieldValue(fields, "kind").value_or(""));
  std::string value_text = FieldValue(fields, "value").value_or("");
  if (path.empty() || !kind) return answer(400, "needs path and a known kind");
  Fault fault;
  fault.kind = *kind;
  if (!value_text.empty()) {
    char* end = nullptr;
    long value = std::strtol(value_text.c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > 600000) return answer(400, "bad value");
    fault.value = static_cast<int>(value);
  } else if (FaultNeedsValue(*kind)) {
    return answer(400, "this kind needs a value");
  }
  if (fault.kind == FaultKind::kStatus && (fault.value < 100 || fault.value > 599))
    return answer(400, "status must be 100 to 599");
  faults.Set(NormalizePath(path), fault);
  answer(200, "ok");
}

void SiteServer::Impl::ApplyFault(const Fault& fault, const SiteRequest& request,
                                  const httplib::Request& http_request,
                                  httplib::Response& response) {
  switch (fault.kind) {
    case FaultKind::kDelay:
      Sleep(fault.value);
      return Send(routes->Answer(request), response);
    case FaultKind::kStatus:
      response.status = fault.value;
      return response.set_content(FaultStatusPage(fault.value), "text/html; charset=utf-8");
    case FaultKind::kRedirectLoop:
      response.status = 302;
      response.set_header("Location", request.target);
      return response.set_content("redirect " + std::to_string(fault.redirects), "text/plain");
    case FaultKind::kTruncate:
      return SendInHalves(routes->Answer(request), -1, response);
    case FaultKind::kMalformedXml:
      response.status = 200;
      return response.set_content(MalformedXml(routes->Answer(request).body),
                                  "text/xml; charset=utf-8");
    case FaultKind::kHtml:
      response.status = 200;
      return response.set_content(FaultHtmlPage(), "text/html; charset=utf-8");
    case FaultKind::kEmpty:
      response.status = 200;
      return response.set_content("", "text/plain");
    case FaultKind::kClose: {
      // Shut down under the server's feet: whatever it then tries to send goes nowhere.
      int fd = FindConnectionSocket(http_request.local_port, http_request.remote_port);
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      return;
    }
    case FaultKind::kStall:
      return SendInHalves(routes->Answer(request), fault.value, response);
  }
}

void SiteServer::Impl::Send(const Reply& reply, httplib::Response& response) const {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers)
    response.set_header(name, value);
  response.set_content(reply.body, reply.content_type);
}

void SiteServer::Impl::SendInHalves(const Reply& reply, int pause_ms, httplib::Response& response) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers)
    response.set_header(name, value);
  auto body = std::make_shared<std::string>(reply.body);
  size_t half = body->size() / 2;
  response.set_content_provider(
      body->size(), reply.content_type,
      [this, body, half, pause_ms](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset < half) return sink.write(body->data(), half);
        if (pause_ms < 0) return false;  // the server closes a connection whose body failed
        Sleep(pause_ms);
        return sink.write(body->data() + offset, body->size() - offset);
      });
}

void SiteServer::Impl::Sleep(int milliseconds) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!stopping && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
}

SiteServer::SiteServer(SiteData data, std::string package, const std::string& bind, int port)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  const GateLimits limits = Limits();
  // Bodies of every kind (forms, multipart, anything else, chunked or not) stop at the limit.
  impl.server.set_payload_max_length(limits.max_body);
  impl.server.set_keep_alive_max_count(limits.max_requests_per_connection);
  impl.server.set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(limits.idle_time).count());
  impl.gate = std::make_unique<RequestGate>(
      bind, port, limits, [&impl](httplib::Stream& stream, bool close, bool& closed) {
        return impl.server.ServeRequest(stream, close, closed);
      });
  impl.server.ServeFor(impl.gate->listening_socket());
  impl.port = impl.gate->port();
  impl.home = HomeFor(bind, impl.port);
  impl.routes = std::make_unique<SiteRoutes>(std::move(data), impl.home, std::move(package));

  auto handle = [&impl](const httplib::Request& request, httplib::Response& response) {
    impl.Handle(request, response);
  };
  // Every path and method goes through one dispatch, which matches paths its own way.
  const std::string any = R"([\s\S]*)";
  impl.server.Get(any, handle);
  impl.server.Post(any, handle);
}

SiteServer::~SiteServer() {
  Stop();
}

int SiteServer::port() const {
  return impl_->port;
}

const std::string& SiteServer::home() const {
  return impl_->home;
}

void SiteServer::Run() {
  impl_->gate->Run();
}

void SiteServer::Stop() {
  impl_->stopping = true;
  impl_->gate->Stop();
}

}  // namespace marvis::site
