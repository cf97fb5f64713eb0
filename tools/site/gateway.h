// The marketplace gateway's "/router/rest": the rebate lookup "taobao.taobaoke.items.convert",
// checked and signed as the client's requests are, answered from the demo data.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "site/exchange.h"
#include "site/web_text.h"

namespace marvis::site {

// Error codes of the gateway's error answer, one per check, in the order they are made.
enum class GatewayError {
  kMethod = 21,
  kVersion = 22,
  kFormat = 23,
  kTimestamp = 24,
  kAppKey = 25,
  kSignature = 26,
};

// The signature over every parameter but "sign": each name followed by its value, with every
// "=", then every "&", then every "sign" removed; sorted ascending without regard to ASCII case;
// the upper-case hexadecimal MD5 of the secret followed by their concatenation.
std::string GatewaySignature(const Fields& parameters, std::string_view secret);

// Query values are decoded byte for byte ("%XX" only, a "+" stays a "+") and are in the
// client's code page. Always status 200 with XML: the item, the empty answer for an item without
// rebate, or an error answer. `now` is the server's clock, against which the local-time stamp is
// checked.
Reply AnswerGateway(const SiteContext& context, std::string_view raw_query, std::time_t now);

}  // namespace marvis::site
