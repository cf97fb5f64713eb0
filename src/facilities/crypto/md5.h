// MD5 (RFC 1321): the one place that uses the MD5 primitive.
#pragma once

#include <string>
#include <string_view>

namespace marvis {

// The digest of the text's bytes as 32 upper-case hexadecimal digits, bytes in natural order.
std::string MD5Hex(std::string_view text);

}  // namespace marvis
