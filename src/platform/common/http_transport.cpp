/*
 * Runs plain-HTTP transfers through libcurl's easy interface. An HttpConnection keeps one easy
 * handle across Performs, so curl can reuse connections and, when asked, cookies. Each Perform
 * sets every option anew and points curl's header, body and progress callbacks at an Exchange on
 * the stack. It then turns curl's outcome into a response head or an HttpTransportError.
 * GetFollowingRedirects follows redirects itself by calling Perform repeatedly, and a process-wide
 * flag set by AbortAllTransfers stops both new and running transfers. SendableUrl percent-escapes
 * raw URL bytes, and ResolveUrl joins URLs with curl's URL parser.
 */
#include "platform/common/http_transport.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/common/text.h"

namespace marvis::platform {
namespace {

// Only AbortAllTransfers writes it, always to true. Perform checks it before starting, and every
// progress callback checks it during a transfer.
std::atomic<bool> g_all_aborted{false};

void GlobalInit() {
  static std::once_flag once;
  // call_once makes sure curl_global_init runs once, before the first easy handle is created, even
  // when several threads open connections at the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// curl_slist_free_all frees every node, so exactly one owner must hold the list's head.
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// State of one Perform(), reached from curl's callbacks.
struct Exchange {
  HttpResponseHead head;
  bool head_complete = false;
  // These point at Perform's own arguments and are valid only during curl_easy_perform.
  const HttpConnection::BodySink* body = nullptr;
  const HttpConnection::ProgressSink* progress = nullptr;
  const std::atomic<bool>* aborted = nullptr;
  // Separates a stop asked for by the progress sink from an abort, for the error text.
  bool stopped_by_caller = false;
  // Carries an exception from the body sink out past curl's C frames, to be rethrown afterwards.
  std::exception_ptr sink_error;
};

// curl calls this once per header line, including each status line and the blank line that ends
// the headers.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer ("100 Continue") was followed by the real one.
    x->head = HttpResponseHead{};
    x->head.status_line = std::string(line);
    size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      // Reads the three characters after the first space: "HTTP/1.1 404 Not Found" gives 404, and
      // anything unparsable gives 0.
      auto code = ParseInteger(line.substr(space + 1, 3));
      x->head.status = code.value_or(0);
    }
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Names and values are trimmed and kept in arrival order, duplicates included; the blank
    // closing line has no colon and is skipped.
    x->head.headers.push_back(
        {std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
  }
  // Reporting every byte as taken keeps the transfer going; any other count makes curl fail it.
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  try {
    // With an empty sink the body is thrown away but still reported as consumed.
    if (*x->body) (*x->body)(x->head, std::string_view(data, size * count));
  } catch (...) {
    x->sink_error = std::current_exception();
    return 0;  // makes curl fail the transfer; the error is rethrown after it returns
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(user);
  // A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK. An abort therefore takes
  // effect at the next progress callback, not at once. `total` is 0 while curl does not know the
  // length.
  if (g_all_aborted || *x->aborted) return 1;
  if (*x->progress &&
      !(*x->progress)(static_cast<uint64_t>(received), static_cast<uint64_t>(total))) {
    x->stopped_by_caller = true;
    return 1;
  }
  return 0;
}

bool UrlHasPort(const std::string& url) {
  CurlUrl parsed(curl_url());
  // Returns true only when the URL itself names a port; a URL that does not parse counts as having
  // none.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* port = nullptr;
  bool has = curl_url_get(parsed.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK;
  curl_free(port);
  return has;
}

}  // namespace

struct HttpConnection::Handle {
  CURL* curl = nullptr;
  Handle() {
    GlobalInit();
    curl = curl_easy_init();
    // A failed curl_easy_init throws a Network error from the HttpConnection constructor.
    if (!curl)
      throw HttpTransportError(HttpTransportError::Kind::Network, "cannot start a transfer");
  }
  ~Handle() { curl_easy_cleanup(curl); }
};

std::optional<std::string> HttpResponseHead::Header(std::string_view name) const {
  for (const HttpHeader& h : headers)
    if (SameTextAscii(h.name, name)) return h.value;
  return std::nullopt;
}

HttpConnection::HttpConnection(bool keep_cookies) : handle_(std::make_unique<Handle>()) {
  // An empty cookie file switches on the in-memory cookie store of this handle only.
  if (keep_cookies) curl_easy_setopt(handle_->curl, CURLOPT_COOKIEFILE, "");
}

HttpConnection::~HttpConnection() = default;

HttpResponseHead HttpConnection::Perform(const HttpRequest& request, const BodySink& body,
                                         const ProgressSink& progress) {
  // Nothing is sent once this connection or all transfers have been aborted.
  if (g_all_aborted || aborted_)
    throw HttpTransportError(HttpTransportError::Kind::Aborted, "transfer aborted");
  CURL* curl = handle_->curl;
  Exchange exchange;
  exchange.body = &body;
  exchange.progress = &progress;
  exchange.aborted = &aborted_;

  // Escaped first, so spaces and GBK bytes reach curl as %XX.
  const std::string url = SendableUrl(request.url);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only the http scheme is allowed. curl follows no redirects itself, because
  // GetFollowingRedirects does that.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PORT,
                   UrlHasPort(url) ? 0L : static_cast<long>(request.default_port));
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                   request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, request.fresh_connection ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  // When stall_timeout_s is positive, the transfer fails if it moves under 1 byte per second for
  // that many seconds; 0 turns the check off.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request.stall_timeout_s > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.stall_timeout_s);
  // Stops curl from using signals for its timeouts, which matters when transfers run on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Sends no Accept-Encoding and decodes nothing, which also clears any encoding set on this
  // reused handle by an earlier transfer.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
  // The method comparison is exact, so any method other than "POST", including "post", is sent as
  // a GET.
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    // curl does not copy POSTFIELDS, so request.body must stay alive until curl_easy_perform
    // returns, and it does for the length of this call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  HeaderList headers;
  // curl_slist_append returns the head of the list, which is the old head once the list has a
  // node. The pointer is released before reset so that reset does not free the list it just grew.
  // On failure the old list stays owned.
  auto add = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw std::bad_alloc();
    (void)headers.release();
    headers.reset(grown);
  };
  for (const HttpHeader& h : request.headers)
    add(h.name + ": " + h.value);
  // A header name with nothing after the colon makes curl drop that header entirely.
  add("Expect:");  // no "100-continue" round trip for small form posts
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  // Bodies come in pieces of up to 256 KiB rather than 16: each piece is one progress report,
  // and a report may cost its receiver a wait for the window.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);

  // Blocks until the transfer ends; all three callbacks run on this thread.
  CURLcode rc = curl_easy_perform(curl);
  // `headers` is freed when Perform returns, so the handle must not keep pointing at it into the
  // next transfer.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  // Checked first, because curl reports a sink's exception only as a generic write error.
  if (exchange.sink_error) std::rethrow_exception(exchange.sink_error);
  if (rc == CURLE_ABORTED_BY_CALLBACK)
    throw HttpTransportError(HttpTransportError::Kind::Aborted,
                             exchange.stopped_by_caller ? "transfer stopped" : "transfer aborted");
  if (rc != CURLE_OK)
    throw HttpTransportError(HttpTransportError::Kind::Network, curl_easy_strerror(rc));
  // The head of the last status line received, so any interim answers are left out.
  return exchange.head;
}

HttpResponseHead GetFollowingRedirects(HttpConnection& connection, std::string_view url,
                                       int max_redirects, const HttpConnection::BodySink& body,
                                       const HttpConnection::ProgressSink& progress) {
  std::string address(url);
  // Each round sends a fresh GET with default fields; only the address carries over. With
  // max_redirects 0, the first response is returned as it is, even a 3xx.
  for (int redirects = 0;; ++redirects) {
    auto followed = [&](const HttpResponseHead& head) {
      return head.status / 100 == 3 && head.Header("Location") && redirects < max_redirects;
    };
    HttpRequest request;
    request.url = address;
    HttpResponseHead head = connection.Perform(
        request,
        [&](const HttpResponseHead& h, std::string_view chunk) {
          // Bodies of responses that will be followed are dropped; curl has already passed every
          // header to OnHeader before the first body piece arrives.
          if (!followed(h) && body) body(h, chunk);
        },
        progress);
    if (!followed(head)) return head;
    // Location is resolved against the address just fetched, so relative targets work.
    address = ResolveUrl(address, *head.Header("Location"));
  }
}

void AbortAllTransfers() {
  g_all_aborted = true;
}

bool TransfersAborted() {
  return g_all_aborted;
}

std::string ResolveUrl(std::string_view base, std::string_view relative) {
  CurlUrl url(curl_url());
  std::string base_text = SendableUrl(base);
  std::string relative_text = SendableUrl(relative);
  if (curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, relative_text.c_str(), 0) != CURLUE_OK)
    return relative_text;
  char* resolved = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return relative_text;
  CurlString owned(resolved);
  return owned.get();
}

// Escapes control bytes, the space, every byte of 0x7F or above, and the characters listed below,
// each as %XX. '%' is left alone, so text that is already escaped keeps its meaning: "a b" gives
// "a%20b", and the byte 0xB0 gives "%B0".
std::string SendableUrl(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    bool escape = b <= 0x20 || b >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
                  c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
    if (escape) {
      out += '%';
      // The high four bits come first, then the low four, as upper-case hexadecimal digits.
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace marvis::platform
