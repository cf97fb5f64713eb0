/*
 * Rewrites backslashes in http and https addresses up to the query.
 */
#include "platform/common/web_address.h"

#include "platform/common/text.h"

namespace marvis::platform {

std::string WebAddress(std::string_view address) {
  std::string result(address);
  const bool http = SameTextAscii(address.substr(0, 7), "http://") ||
                    SameTextAscii(address.substr(0, 8), "https://");
  if (!http) return result;
  const size_t end = result.find_first_of("?#");
  for (size_t i = 0; i < result.size() && i < end; ++i)
    if (result[i] == '\\') result[i] = '/';
  return result;
}

}  // namespace marvis::platform
