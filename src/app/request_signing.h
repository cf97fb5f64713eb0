// The marketplace's "taobao.taobaoke.items.convert" request: ten parameter strings, signed
// with MD5 over the app secret and the stripped, sorted parameters, and sent as an address.
//
// These are plain functions over plain values; TCommon wraps them with its key choice and its
// decryption, and the deployment tool uses them as they are, so both build the same text.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace marvis {

// "yyyy-mm-dd hh:mm:ss" of a local time.
std::string RequestTimestamp(const std::tm& local);

// The ten strings in index order, string 6 as "&sign=" alone. Values as given (GBK), not
// escaped: the item id trimmed.
std::vector<std::string> ConvertRequestParams(std::string_view app_key, std::string_view nick,
                                              std::string_view item_id, std::string_view timestamp,
                                              std::string_view outer_code);

// The routine that orders parameter strings: for i from the last down to the first, a[i]'s
// "&" become "Z#", then a[i] is exchanged with every a[j] (j <= i) it compares below; at the
// end every "Z#" becomes "&". The comparison ignores case.
void SortParams(std::vector<std::string>& params);

// The text that is digested: the secret, then every string with "=", "&" and "sign" removed
// (in that order), sorted.
std::string DigestedText(std::vector<std::string> params, std::string_view secret);
// MD5 of the digested text, 32 upper-case hex digits.
std::string Signature(const std::vector<std::string>& params, std::string_view secret);

// `gateway_base` + "/router/rest?" + the sorted strings.
std::string ApiUrl(std::string_view gateway_base, std::vector<std::string> params);

// Every byte as "%XX" (upper case) except the space: "+" or "%20".
std::string UrlEncode(std::string_view text, bool plus_for_space);

struct SignedRequest {
  std::vector<std::string> params;  // with the signature in string 6
  std::string digested_text;
  std::string url;
};

// Builds, signs and addresses one request from plain values.
SignedRequest SignConvertRequest(std::string_view gateway_base, std::string_view app_key,
                                 std::string_view secret, std::string_view nick,
                                 std::string_view item_id, std::string_view outer_code,
                                 const std::tm& local_time);

}  // namespace marvis
