// The updater's small rules, apart from its window: the command line the client hands over,
// the version text's lines, and the progress arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvis {

// The first part of the only parameter, exactly, case included.
inline constexpr std::string_view kUpdaterMark = "marvistohub";

// Splits at every "|": each "|" ends a part, even an empty one; the text after the last "|" is
// a part only when it is not empty.
std::vector<std::string> SplitParameter(std::string_view parameter);

// Lines of a text whose lines end in CR LF, LF or CR.
std::vector<std::string> TextLines(std::string_view text);

// What the window shows for a report of `bytes` out of `total`: the bar in units of 100 KB and
// the label "<kb>KB /<total kb>KB".
struct TProgressView {
  int max = 0;
  int position = 0;
  std::string label;
};
TProgressView ProgressFor(uint32_t bytes, uint32_t total);

}  // namespace marvis
