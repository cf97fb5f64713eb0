// The site's front door on its own, with small limits: what it answers itself, and that a
// worker is taken only by a request that has arrived whole.
#include "site/request_gate.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "site/faults.h"

namespace marvis::site {
namespace {

// Exposes httplib::Server's protected process_request, so the gate's callback can run this
// server's routing and handlers on a stream that the gate supplies, while the gate keeps the
// socket and enforces the limits.
class Routing : public httplib::Server {
 public:
  bool ServeRequest(httplib::Stream& stream, bool close, bool& closed) {
    return process_request(stream, close, closed, nullptr);
  }
};

// Start builds a gate on a loopback port that hands each request to server_ and runs the gate's
// loop on thread_. TearDown closes the test's connections, then stops the gate and joins the
// thread; both steps are guarded for a test that never reached Start.
class GateTest : public ::testing::Test {
 protected:
  void Start(GateLimits limits) {
    // The /hello route echoes the "n" query value, so a test can tell from the body which of
    // several requests was answered.
    server_.Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("hello " + request.get_param_value("n"), "text/plain");
    });
    // Port 0 lets the system choose a free port, which the tests read back through gate_->port().
    // The callback captures this, so server_ must outlive the gate.
    gate_ = std::make_unique<RequestGate>(
        "127.0.0.1", 0, limits, [this](httplib::Stream& stream, bool close, bool& closed) {
          return server_.ServeRequest(stream, close, closed);
        });
    // Run blocks until Stop is called, which is why it gets a thread of its own.
    thread_ = std::thread([this] { gate_->Run(); });
  }
  void TearDown() override {
    for (int fd : open_)
      close(fd);
    if (gate_) gate_->Stop();
    if (thread_.joinable()) thread_.join();
  }
  // A connection that has sent `bytes`; closed at the end of the test.
  int Connect(const std::string& bytes) {
    // A failed connect or send is recorded as a non-fatal expectation, so the descriptor is still
    // returned and tracked for TearDown.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(gate_->port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    open_.push_back(fd);
    return fd;
  }
  // Everything the gate sends on `fd` until it closes the connection.
  static std::string ReadToEnd(int fd) {
    std::string received;
    char buffer[4096];
    // Stops when recv returns 0 (the gate closed) or -1 (an error). There is no receive time-out,
    // so the loop waits as long as the gate keeps the connection open.
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;)
      received.append(buffer, static_cast<size_t>(got));
    return received;
  }

  // Declared before gate_ so that it is destroyed after the gate, whose callback refers to it.
  Routing server_;
  std::unique_ptr<RequestGate> gate_;
  std::thread thread_;
  std::vector<int> open_;
};

// With a single worker and five heads that never reach their blank line, a whole request is still
// answered, so the partial requests hold no worker.
TEST_F(GateTest, SlowClientsTakeNoWorker) {
  GateLimits limits;
  limits.workers = 1;
  Start(limits);
  for (int i = 0; i < 5; ++i)
    Connect("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");  // and never more
  httplib::Client client("127.0.0.1", gate_->port());
  auto answer = client.Get("/hello?n=1");
  ASSERT_TRUE(answer) << "the one worker is free for a whole request";
  EXPECT_EQ(answer->body, "hello 1");
}

TEST_F(GateTest, WhatTheGateAnswersItself) {
  GateLimits limits;
  limits.max_head = 1000;
  limits.max_body = 100;
  limits.request_time = std::chrono::milliseconds(200);
  Start(limits);
  struct Case {
    std::string request;
    const char* status;
  };
  // The first head never ends and trips request_time (200 ms). The second passes max_head (1000)
  // unfinished. The third is complete, but 21 + 7 + 990 + 4 = 1022 bytes is still over 1000. The
  // fourth announces 101 bytes against max_body 100 and sends no body.
  const Case kCases[] = {
      {"GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n", "HTTP/1.1 408 "},  // never finished
      {"GET /hello HTTP/1.1\r\nX-Big: " + std::string(2000, 'b'), "HTTP/1.1 431 "},
      {"GET /hello HTTP/1.1\r\nX-Big: " + std::string(990, 'b') + "\r\n\r\n", "HTTP/1.1 431 "},
      {"POST /hello HTTP/1.1\r\nContent-Length: 101\r\n\r\n", "HTTP/1.1 413 "},
  };
  for (const Case& c : kCases) {
    // Each case uses a fresh connection; ReadToEnd returns only because the gate closes the
    // connection after its own answer.
    std::string answer = ReadToEnd(Connect(c.request));
    EXPECT_TRUE(answer.starts_with(c.status))
        << c.status << " for " << c.request.substr(0, 40) << ": " << answer;
  }
}

TEST_F(GateTest, PipelinedAndKeptAliveRequestsAreAllAnswered) {
  GateLimits limits;
  // A short idle_time closes the connection soon after the second answer, so ReadToEnd returns
  // quickly.
  limits.idle_time = std::chrono::milliseconds(200);
  Start(limits);
  // Two requests in one packet, the second cut in two; the connection then idles and closes.
  int fd = Connect(
      "GET /hello?n=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /hello?n=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  char first[256];
  // Something arrives while the second request still lacks its final "\r\n", so the first request
  // was answered before the second was complete.
  ssize_t got = recv(fd, first, sizeof first, 0);
  ASSERT_GT(got, 0);
  EXPECT_EQ(send(fd, "\r\n", 2, MSG_NOSIGNAL), 2);
  std::string rest = std::string(first, static_cast<size_t>(got)) + ReadToEnd(fd);
  EXPECT_NE(rest.find("hello 1"), std::string::npos) << rest;
  EXPECT_NE(rest.find("hello 2"), std::string::npos) << rest;
}

TEST(SiteRequestLog, KeepsTheLastRequestsAndCountsTheOthers) {
  // Capacity 3 and six entries: /4, /5 and the long target stay, and the first three are counted
  // as dropped. An empty cookie is written as "cookie=-".
  RequestLog log(3);
  for (int i = 1; i <= 5; ++i)
    log.Add({"GET", "/" + std::to_string(i), "", "", "", ""});
  log.Add({"GET", "/" + std::string(5000, 'x'), "", "", "", ""});
  std::string text = log.Text();
  EXPECT_TRUE(text.starts_with("GET /4 cookie=-\nGET /5 cookie=-\nGET /xxx")) << text;
  // The last line, found after the next-to-last newline, is kMaxLineBytes plus its '\n', so the
  // 5000-byte target is cut to the limit.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1).size(),
            RequestLog::kMaxLineBytes + 1);
  EXPECT_EQ(log.Dropped(), 3u);
  // Clear empties the entries and also resets the dropped count.
  log.Clear();
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(log.Dropped(), 0u);
}

}  // namespace
}  // namespace marvis::site
