// Base64 as addresses carry it: the standard alphabet with "+" and "/", "=" padding and no line
// breaks (the go-shopping address puts the affiliate link into its query this way).
#pragma once

#include <string>
#include <string_view>

namespace marvis {

std::string Base64Encode(std::string_view bytes);

}  // namespace marvis
