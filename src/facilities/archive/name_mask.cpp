/*
 * Matches a name against a wildcard mask. Both are ASCII upper-cased and split into GBK
 * characters, so "?" consumes a whole double-byte character and never half of one.
 */
#include "facilities/archive/name_mask.h"

#include <string>
#include <vector>

#include "platform/common/text.h"

namespace marvis {
namespace {

// Splits a GBK string into characters of one or two bytes.
std::vector<std::string_view> Characters(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // Any lead byte followed by another byte forms a pair here, whatever that second byte is.
    size_t length = (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
    out.push_back(s.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*" || mask == "*.*") return true;
  std::string upper_name = platform::AsciiUpper(name);
  std::string upper_mask = platform::AsciiUpper(mask);
  std::vector<std::string_view> n = Characters(upper_name);
  std::vector<std::string_view> m = Characters(upper_mask);

  // Greedy match with a single backtrack point: the last "*" seen.
  size_t ni = 0, mi = 0;
  size_t star = std::string_view::npos, star_ni = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == "?" || m[mi] == n[ni])) {
      ++ni, ++mi;
    } else if (mi < m.size() && m[mi] == "*") {
      star = mi++;
      star_ni = ni;
    } else if (star != std::string_view::npos) {
      // On a mismatch, the last "*" absorbs one more name character and matching resumes right
      // after it. An earlier "*" is never retried.
      mi = star + 1;
      ni = ++star_ni;
    } else {
      return false;
    }
  }
  // Stars left at the end of the mask match the empty rest, so "A*" matches "A".
  while (mi < m.size() && m[mi] == "*")
    ++mi;
  return mi == m.size();
}

}  // namespace marvis
