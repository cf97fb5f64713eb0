/*
 * Helpers for the updater that need no window: they split the client's "|"-separated parameter,
 * split the site's version text into lines, and turn byte counts into the progress bar's values
 * and label.
 */
#include "updater/renova_rules.h"

namespace marvis {

std::vector<std::string> SplitParameter(std::string_view parameter) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar = parameter.find('|'); bar != std::string_view::npos;
       bar = parameter.find('|', start)) {
    parts.emplace_back(parameter.substr(start, bar - start));
    start = bar + 1;
  }
  if (start < parameter.size()) parts.emplace_back(parameter.substr(start));
  return parts;
}

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // A CR directly followed by LF is skipped as one ending, and a lone CR or LF counts as one, so
    // "a\r\n\nb" gives "a", "" and "b".
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

TProgressView ProgressFor(uint32_t bytes, uint32_t total) {
  // Both counts become whole KB by shifting, and the bar counts steps of 100 KB. For example,
  // 512000 of 1024000 bytes gives 500 and 1000 KB, max 10, position 5 and the label "500KB
  // /1000KB".
  const uint32_t kb = bytes >> 10, total_kb = total >> 10;
  return {static_cast<int>(total_kb / 100), static_cast<int>(kb / 100),
          std::to_string(kb) + "KB /" + std::to_string(total_kb) + "KB"};
}

}  // namespace marvis
