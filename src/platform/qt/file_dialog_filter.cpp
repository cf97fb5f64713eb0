#include "platform/qt/file_dialog_filter.h"

#include <vector>

#include "platform/common/codepage.h"
#include "platform/common/text.h"

namespace marvis::platform {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::string QtFileDialogFilter(std::string_view filter) {
  if (Trim(filter).empty()) return {};
  std::vector<std::string_view> parts = Split(filter, '|');
  std::string result;
  for (size_t i = 0; i < parts.size(); i += 2) {
    std::string patterns;
    // A description without patterns (an odd count) shows everything.
    std::string_view masks = i + 1 < parts.size() ? parts[i + 1] : "*";
    for (std::string_view mask : Split(masks, ';')) {
      mask = Trim(mask);
      if (mask.empty()) continue;
      // "*.*" means every file on the platform the filters were written for; here names
      // without a dot count too.
      if (mask == "*.*") mask = "*";
      if (!patterns.empty()) patterns += ' ';
      patterns += mask;
    }
    if (patterns.empty()) patterns.push_back('*');
    std::string description = GbkToUtf8(Trim(parts[i]));
    if (description.empty()) description = patterns;
    if (!result.empty()) result += ";;";
    result += description + " (" + patterns + ")";
  }
  return result;
}

}  // namespace marvis::platform
