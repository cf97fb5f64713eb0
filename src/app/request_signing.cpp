#include "app/request_signing.h"

#include <cstdio>

#include "facilities/crypto/md5.h"
#include "platform/common/text.h"

namespace marvis {
namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// The comparison of the parameter strings. The program was written against the platform's
// locale-aware, case-insensitive comparison; for the strings built here (parameter names of
// lower-case letters and "_", values of letters, digits and a few signs) a byte comparison
// after folding ASCII letters to lower case orders them the same way: names differ at a
// letter within their first two characters, and "#" and "_" sort before letters as the
// locale puts punctuation before letters.
int CompareIgnoringCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::string RequestTimestamp(const std::tm& local) {
  char text[80];  // room for any int, though the fields are two or four digits
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::vector<std::string> ConvertRequestParams(std::string_view app_key, std::string_view nick,
                                              std::string_view item_id, std::string_view timestamp,
                                              std::string_view outer_code) {
  return {
      "app_key=" + std::string(app_key),
      "&fields=,title,pic_url,price,click_url,num_iid,commission,commission_rate,commission_num,"
      "commission_volume",
      "&format=xml",
      "&method=taobao.taobaoke.items.convert",
      "&nick=" + std::string(nick),
      "&num_iids=" + std::string(platform::Trim(item_id)),
      "&sign=",
      "&timestamp=" + std::string(timestamp),
      "&v=2.0",
      "&outer_code=" + std::string(outer_code),
  };
}

void SortParams(std::vector<std::string>& a) {
  for (size_t i = a.size(); i-- > 0;) {
    ReplaceAll(a[i], "&", "Z#");
    for (size_t j = 0; j <= i; ++j)
      if (CompareIgnoringCase(a[i], a[j]) < 0) std::swap(a[i], a[j]);
  }
  for (std::string& s : a)
    ReplaceAll(s, "Z#", "&");
}

std::string DigestedText(std::vector<std::string> params, std::string_view secret) {
  for (std::string& s : params) {
    ReplaceAll(s, "=", "");
    ReplaceAll(s, "&", "");
    ReplaceAll(s, "sign", "");
  }
  SortParams(params);
  std::string text(secret);
  for (const std::string& s : params)
    text += s;
  return text;
}

std::string Signature(const std::vector<std::string>& params, std::string_view secret) {
  return MD5Hex(DigestedText(params, secret));
}

std::string ApiUrl(std::string_view gateway_base, std::vector<std::string> params) {
  SortParams(params);
  std::string url = std::string(gateway_base) + "/router/rest?";
  for (const std::string& s : params)
    url += s;
  return url;
}

std::string UrlEncode(std::string_view text, bool plus_for_space) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += plus_for_space ? "+" : "%20";
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

SignedRequest SignConvertRequest(std::string_view gateway_base, std::string_view app_key,
                                 std::string_view secret, std::string_view nick,
                                 std::string_view item_id, std::string_view outer_code,
                                 const std::tm& local_time) {
  SignedRequest request;
  request.params =
      ConvertRequestParams(app_key, nick, item_id, RequestTimestamp(local_time), outer_code);
  request.digested_text = DigestedText(request.params, secret);
  request.params[6] = "&sign=" + MD5Hex(request.digested_text);
  request.url = ApiUrl(gateway_base, request.params);
  return request;
}

}  // namespace marvis
