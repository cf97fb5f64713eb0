#include "facilities/http/http_client.h"

#include <chrono>

#include "platform/common/http_transport.h"
#include "platform/common/text.h"

namespace marvis {
namespace {

constexpr bool IsPlainByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string EncodeValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (IsPlainByte(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsHttpsAddress(std::string_view url) {
  std::string_view trimmed = platform::TrimLeft(url);
  return trimmed.size() >= 6 && platform::SameTextAscii(trimmed.substr(0, 6), "https:");
}

}  // namespace

// One call: its method, body and where the final answer's body goes.
struct THttpClient::Call {
  std::string method;
  std::string url;
  std::string body;
  // Receives the final answer's body; redirect answers that are followed never reach it.
  std::function<void(std::string_view)> sink;
};

THttpClient::THttpClient() = default;
THttpClient::~THttpClient() = default;

std::string THttpClient::EncodeForm(const std::vector<std::string>& fields, bool encode_values) {
  std::string body;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string_view line = fields[i];
    size_t eq = line.find('=');
    if (encode_values && eq != std::string_view::npos && eq + 1 < line.size())
      body += std::string(line.substr(0, eq + 1)) + EncodeValue(line.substr(eq + 1));
    else
      body += line;
    // Each line break of the list becomes "&"; a list of one line has none to turn.
    if (fields.size() > 1) body += '&';
  }
  return std::string(platform::Trim(body));
}

void THttpClient::Run(Call& call) {
  if (aborted_) throw EHttpError(EHttpError::Kind::Aborted, "the transfer was stopped");
  if (IsHttpsAddress(call.url))
    throw EHttpError(EHttpError::Kind::Unsupported, "IOHandler value is not valid");
  if (!connection_ || cookies_enabled_ != AllowCookies) {
    connection_ = std::make_unique<platform::HttpConnection>(AllowCookies);
    cookies_enabled_ = AllowCookies;
  }

  const bool post = call.method == "POST";
  std::string url = call.url;
  // The caller's bounds on the whole call, checked as the transfer reports progress.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(TotalTimeoutMs);
  const char* beyond = nullptr;
  auto within_bounds = [&](uint64_t received, uint64_t) {
    if (aborted_) return false;
    if (MaxBodyBytes > 0 && received > MaxBodyBytes) beyond = "the answer is too large";
    if (TotalTimeoutMs > 0 && std::chrono::steady_clock::now() > deadline)
      beyond = "the answer took too long";
    return beyond == nullptr;
  };
  for (int sent = 1;; ++sent) {
    platform::HttpRequest request;
    request.method = call.method;
    request.url = url;
    request.default_port = Port;
    request.http10 = post || ProtocolVersion == THttpVersion::Http10;
    request.connect_timeout_ms = ConnectTimeoutMs;
    request.stall_timeout_s = StallTimeoutS;
    std::string content_type = ContentType;
    if (post) {
      if (content_type.empty() || content_type == "text/html")
        content_type = "application/x-www-form-urlencoded";
      request.body = call.body;
      request.fresh_connection = true;  // a form post starts on a new connection
    }
    request.headers = {
        {"Accept", Accept}, {"User-Agent", UserAgent}, {"Content-Type", content_type}};
    if (request.http10) request.headers.push_back({"Connection", "keep-alive"});

    // The status decides where the body goes: straight to the caller for a 2xx answer that is
    // not a redirect, into a buffer otherwise (an error's body, or a redirect that may become
    // the result when the bound is reached).
    std::string held;
    auto is_redirect = [](const platform::HttpResponseHead& head) {
      return (head.status / 100 == 3 && head.status != 304) || head.Header("Location").has_value();
    };
    platform::HttpResponseHead head;
    try {
      head = connection_->Perform(
          request,
          [&](const platform::HttpResponseHead& h, std::string_view chunk) {
            if (h.status / 100 == 2 && !is_redirect(h))
              call.sink(chunk);
            else
              held.append(chunk);
          },
          within_bounds);
    } catch (const platform::HttpTransportError& e) {
      if (beyond) throw EHttpError(EHttpError::Kind::Network, beyond);
      throw EHttpError(e.ErrorKind() == platform::HttpTransportError::Kind::Aborted
                           ? EHttpError::Kind::Aborted
                           : EHttpError::Kind::Network,
                       e.what());
    }

    if (is_redirect(head)) {
      auto location = head.Header("Location");
      if (HandleRedirects && location && sent < RedirectMaximum) {
        url = platform::ResolveUrl(url, *location);
        if (IsHttpsAddress(url))
          throw EHttpError(EHttpError::Kind::Unsupported, "IOHandler value is not valid");
        continue;
      }
      call.sink(held);  // the redirect answer itself is the result
      return;
    }
    if (head.status / 100 == 2) return;  // the body went to the sink as it arrived (204: none)
    throw EHttpError(EHttpError::Kind::Protocol, head.status_line, head.status, std::move(held));
  }
}

std::string THttpClient::GetText(std::string_view url) {
  std::string body;
  Call call{"GET", std::string(url), {}, [&](std::string_view chunk) { body.append(chunk); }};
  Run(call);
  return body;
}

void THttpClient::GetToStream(std::string_view url, platform::Stream& stream) {
  Call call{"GET", std::string(url), {}, [&](std::string_view chunk) { stream.Write(chunk); }};
  Run(call);
}

std::string THttpClient::PostForm(std::string_view url, const std::vector<std::string>& fields) {
  std::string body;
  Call call{"POST", std::string(url), EncodeForm(fields, ForceEncodeParams),
            [&](std::string_view chunk) { body.append(chunk); }};
  Run(call);
  return body;
}

void AbortAllHttpTransfers() {
  platform::AbortAllTransfers();
}

}  // namespace marvis
