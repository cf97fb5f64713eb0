// File name masks: "*" matches any run of characters, "?" exactly one, other characters match
// without regard to ASCII case. "*" and "*.*" both match every name, also one without a dot.
// A GBK double-byte character counts as one character.
#pragma once

#include <string_view>

namespace marvis {

bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace marvis
