/*
 * Checks THttpClient against an in-process httplib server whose routes log each request they serve
 * into a shared Seen object. The fixture registers every route and then starts the server; each
 * test drives a client and compares its result or raised EHttpError with what Seen captured:
 * request lines, headers, bodies and the client's port. Form encoding is tested on its own through
 * the static EncodeForm, and the process-wide abort runs in a child process because it cannot be
 * undone.
 */
#include "facilities/http/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "support/local_server.h"

namespace marvis {
namespace {

using test::LocalServer;

// Names are sent as written; values keep letters and digits, turn a blank into "+" and every other
// byte into "%XX", e.g. "p&w" gives "p%26w". With two or more lines every line ends in "&", while
// a single line gets none. The leading blank of " x=1" is dropped, but "y=2 " keeps its blank as
// "+".
TEST(HttpForm, EncodesValuesAndJoinsLines) {
  struct Case {
    const char* label;
    std::vector<std::string> fields;
    const char* body;
  };
  const Case kCases[] = {
      {"login form", {"username=a b", "password=p&w"}, "username=a+b&password=p%26w&"},
      {"one line has no final &", {"username=abc"}, "username=abc"},
      {"every other byte escaped", {"v=A-z_0.~\xD6\xD0"}, "v=A%2Dz%5F0%2E%7E%D6%D0"},
      {"names are not encoded", {"a b=c d", "e="}, "a b=c+d&e=&"},
      {"blanks at the ends trimmed", {" x=1", "y=2 "}, "x=1&y=2+&"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(THttpClient::EncodeForm(c.fields, true), c.body) << c.label;
  // With encoding off, values pass unchanged and are only joined, each line with its own "&", so
  // "d=&" followed by that "&" ends in "&&".
  EXPECT_EQ(THttpClient::EncodeForm({"a=b c", "d=&"}, false), "a=b c&d=&&");
}

// Records what the server received.
struct Seen {
  // The handlers run on the server's threads, so Record takes the lock; the tests read the fields
  // only after the client call has returned.
  std::mutex mutex;
  std::vector<std::string> requests;  // "METHOD path version"
  std::string last_body, last_content_type, last_connection, last_cookie, last_agent, last_accept;
  std::vector<int> remote_ports;
  void Record(const httplib::Request& r) {
    std::lock_guard lock(mutex);
    requests.push_back(r.method + " " + r.path + " " + r.version);
    last_body = r.body;
    last_content_type = r.get_header_value("Content-Type");
    last_connection = r.get_header_value("Connection");
    last_cookie = r.get_header_value("Cookie");
    last_agent = r.get_header_value("User-Agent");
    last_accept = r.get_header_value("Accept");
    remote_ports.push_back(r.remote_port);
  }
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/text", [&](const httplib::Request& r, httplib::Response& res) {
      seen_.Record(r);
      res.set_content("hello", "text/plain");
    });
    s.Post("/form", [&](const httplib::Request& r, httplib::Response& res) {
      seen_.Record(r);
      res.set_content("posted", "text/plain");
    });
    s.Get("/moved", [&](const httplib::Request& r, httplib::Response& res) {
      seen_.Record(r);
      res.set_redirect("/text");
    });
    s.Post("/moved-post", [&](const httplib::Request& r, httplib::Response& res) {
      seen_.Record(r);
      res.set_redirect("/form", 302);
    });
    s.Get("/located", [&](const httplib::Request& r, httplib::Response& res) {
      seen_.Record(r);  // a 200 that names a Location is a redirect too
      res.set_header("Location", "/text");
      res.set_content("see elsewhere", "text/plain");
    });
    // Redirects to itself forever. loops_ is atomic because handlers can run on different server
    // threads, and each answer's body carries its count, so the test can tell which answer the
    // client kept.
    s.Get("/loop", [&](const httplib::Request& r, httplib::Response& res) {
      seen_.Record(r);
      res.set_redirect("/loop");
      res.set_content("redirect " + std::to_string(++loops_), "text/plain");
    });
    s.Get("/missing", [&](const httplib::Request& r, httplib::Response& res) {
      seen_.Record(r);
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    s.Get("/empty", [&](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Post("/login", [&](const httplib::Request& r, httplib::Response& res) {
      seen_.Record(r);
      res.set_header("Set-Cookie", "SESSION=abc123; Path=/");
      res.set_content("<a href=center.php>", "text/html");
    });
    // Declares 100 bytes but sends only the 8 of "partial ", then sleeps four seconds and returns
    // false, ending the response. The timeout and abort tests act during that pause.
    s.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "text/plain",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) {
                                   sink.write("partial ", 8);
                                   return true;
                                 }
                                 std::this_thread::sleep_for(std::chrono::seconds(4));
                                 return false;
                               });
    });
    server_.Start();
  }

  LocalServer server_;
  Seen seen_;
  std::atomic<int> loops_{0};
};

TEST_F(HttpClientTest, GetAndPostSendWhatTheSiteExpects) {
  THttpClient client;
  // GET goes out as HTTP/1.1 with fixed User-Agent and Accept values and a text/html Content-Type;
  // POST goes out as HTTP/1.0 with an explicit keep-alive.
  EXPECT_EQ(client.GetText(server_.Url("/text")), "hello");
  EXPECT_EQ(seen_.requests.back(), "GET /text HTTP/1.1");
  EXPECT_EQ(seen_.last_agent, "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(seen_.last_accept, "text/html, */*");
  EXPECT_EQ(seen_.last_content_type, "text/html");

  EXPECT_EQ(client.PostForm(server_.Url("/form"), {"username=a b", "password=p&w"}), "posted");
  EXPECT_EQ(seen_.requests.back(), "POST /form HTTP/1.0");
  EXPECT_EQ(seen_.last_connection, "keep-alive");
  EXPECT_EQ(seen_.last_content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(seen_.last_body, "username=a+b&password=p%26w&");
}

TEST_F(HttpClientTest, ReusesItsConnectionButPostsOnAFreshOne) {
  THttpClient client;
  client.GetText(server_.Url("/text"));
  client.GetText(server_.Url("/text"));
  client.PostForm(server_.Url("/form"), {"a=1"});
  // remote_ports holds the client-side port of each request, so equal ports mean one connection:
  // the two GETs share one and the POST comes from another.
  ASSERT_EQ(seen_.remote_ports.size(), 3u);
  EXPECT_EQ(seen_.remote_ports[0], seen_.remote_ports[1]);
  EXPECT_NE(seen_.remote_ports[1], seen_.remote_ports[2]);
}

TEST_F(HttpClientTest, PortSettingAppliesToAddressesWithoutOne) {
  THttpClient client;
  client.Port = server_.port();
  EXPECT_EQ(client.GetText("http://127.0.0.1/text"), "hello");
}

TEST_F(HttpClientTest, RedirectsFollowedOrReturned) {
  struct Case {
    const char* label;
    bool handle;
    std::string path;
    std::string expected_body;
    std::vector<std::string> expected_requests;
  };
  // HandleRedirects decides between following and returning: followed, the second request's body
  // is the result; not followed, the 200 that names a Location is itself the result.
  const Case kCases[] = {
      {"302 followed", true, "/moved", "hello", {"GET /moved HTTP/1.1", "GET /text HTTP/1.1"}},
      {"Location on a 200",
       true,
       "/located",
       "hello",
       {"GET /located HTTP/1.1", "GET /text HTTP/1.1"}},
      {"not followed: the redirect is the result",
       false,
       "/located",
       "see elsewhere",
       {"GET /located HTTP/1.1"}},
  };
  for (const Case& c : kCases) {
    seen_.requests.clear();
    THttpClient client;
    client.HandleRedirects = c.handle;
    EXPECT_EQ(client.GetText(server_.Url(c.path)), c.expected_body) << c.label;
    EXPECT_EQ(seen_.requests, c.expected_requests) << c.label;
  }

  // A 302 answer to a POST is followed with another POST, not a GET, carrying the same form body
  // to the new path.
  seen_.requests.clear();
  THttpClient client;
  client.HandleRedirects = true;
  EXPECT_EQ(client.PostForm(server_.Url("/moved-post"), {"a=1 2"}), "posted");
  EXPECT_EQ(seen_.requests,
            (std::vector<std::string>{"POST /moved-post HTTP/1.0", "POST /form HTTP/1.0"}));
  EXPECT_EQ(seen_.last_body, "a=1+2") << "the same body again";
}

TEST_F(HttpClientTest, EndlessRedirectsGiveTheFifteenthAnswer) {
  THttpClient client;
  client.HandleRedirects = true;
  // The client makes 15 requests to /loop, then returns the body of the 15th answer instead of
  // raising, and the server counted exactly 15.
  EXPECT_EQ(client.GetText(server_.Url("/loop")), "redirect 15");
  EXPECT_EQ(loops_, 15);
}

TEST_F(HttpClientTest, StatusErrors) {
  THttpClient client;
  try {
    client.GetText(server_.Url("/missing"));
    FAIL() << "404 must raise";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.ErrorKind(), EHttpError::Kind::Protocol);
    EXPECT_EQ(e.ErrorCode(), 404);
    EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(e.ErrorBody(), "no such page");
  }
  EXPECT_EQ(client.GetText(server_.Url("/empty")), "") << "204 has no body";
}

TEST_F(HttpClientTest, CookiesStayWithTheirInstance) {
  THttpClient login, other;
  login.PostForm(server_.Url("/login"), {"username=u", "password=p"});
  login.GetText(server_.Url("/text"));
  EXPECT_EQ(seen_.last_cookie, "SESSION=abc123");
  other.GetText(server_.Url("/text"));
  EXPECT_EQ(seen_.last_cookie, "") << "another instance has its own store";
  THttpClient no_cookies;
  // With AllowCookies false, the login's Set-Cookie is not kept, so the next GET carries no Cookie
  // header.
  no_cookies.AllowCookies = false;
  no_cookies.PostForm(server_.Url("/login"), {"a=1"});
  no_cookies.GetText(server_.Url("/text"));
  EXPECT_EQ(seen_.last_cookie, "");
}

TEST_F(HttpClientTest, HttpsFailsBeforeAnyTraffic) {
  THttpClient client;
  // The second URL has a leading blank and an upper-case scheme; both must be refused as
  // Unsupported before any connection is tried, which the empty request log confirms.
  for (const char* url : {"https://127.0.0.1:1/x", " HTTPS://example.invalid/"}) {
    try {
      client.GetText(url);
      ADD_FAILURE() << url;
    } catch (const EHttpError& e) {
      EXPECT_EQ(e.ErrorKind(), EHttpError::Kind::Unsupported);
      EXPECT_STREQ(e.what(), "IOHandler value is not valid");
    }
  }
  EXPECT_TRUE(seen_.requests.empty());
}

TEST_F(HttpClientTest, AStalledAnswerEndsInTheTimeOut) {
  THttpClient client;
  // One second without data is shorter than the four-second pause of /stall, so the client gives
  // up during that pause with a Network error.
  client.StallTimeoutS = 1;
  platform::MemoryStream stream;
  try {
    client.GetToStream(server_.Url("/stall"), stream);
    FAIL() << "a stalled answer must fail";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.ErrorKind(), EHttpError::Kind::Network) << e.what();
  }
  EXPECT_EQ(stream.Bytes(), "partial ") << "what arrived stays in the stream";
}

TEST_F(HttpClientTest, AbortStopsARunningTransfer) {
  THttpClient client;
  // Abort comes from another thread 300 ms in, while the server is pausing after its first 8
  // bytes; the blocked GetText must then raise Aborted.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.Abort();
  });
  try {
    client.GetText(server_.Url("/stall"));
    ADD_FAILURE() << "an aborted transfer must fail";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.ErrorKind(), EHttpError::Kind::Aborted) << e.what();
  }
  stopper.join();
}

TEST_F(HttpClientTest, AbortAllStopsEveryLaterRequest) {
  // Process-wide and final, so it runs in a child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AbortAllHttpTransfers();
        THttpClient client;
        try {
          client.GetText(server_.Url("/text"));
        } catch (const EHttpError& e) {
          // Exit 0 only for an Aborted error, 1 for any other kind and 2 when nothing was raised,
          // so only the expected outcome matches ExitedWithCode(0).
          std::exit(e.ErrorKind() == EHttpError::Kind::Aborted ? 0 : 1);
        }
        std::exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HttpClientNetwork, RefusedConnectionIsANetworkError) {
  THttpClient client;
  client.ConnectTimeoutMs = 2000;
  try {
    client.GetText("http://127.0.0.1:1/");  // nothing listens on port 1
    FAIL();
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.ErrorKind(), EHttpError::Kind::Network);
  }
}

}  // namespace
}  // namespace marvis
