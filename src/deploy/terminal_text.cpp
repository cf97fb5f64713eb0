/*
 * Decides whether output goes to a terminal and, only then, rewrites the control characters of
 * UTF-8 text as visible escapes.
 */
#include "deploy/terminal_text.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace marvis::deploy {

bool WritesToTerminal(const std::ostream& out) {
  // Only std::cout counts: any other stream is treated as not a terminal, even if it writes to
  // one.
  return &out == &std::cout && isatty(STDOUT_FILENO) == 1;
}

std::string EscapeControlCharacters(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  char escape[8];
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else if (c == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(utf8[++i]));
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ForDisplay(std::string_view utf8, const std::ostream& out) {
  return WritesToTerminal(out) ? EscapeControlCharacters(utf8) : std::string(utf8);
}

}  // namespace marvis::deploy
