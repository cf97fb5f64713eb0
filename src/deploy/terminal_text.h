// Text that the deployment tool prints for a person at a terminal.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace marvis::deploy {

// True when `out` is the process's standard output and that is a terminal.
bool WritesToTerminal(const std::ostream& out);

// `utf8` with every control character made visible: tab, line feed and carriage return as
// "\t", "\n", "\r", the other C0 characters and DEL as "\xHH", C1 characters as "\uHHHH", and
// the backslash doubled so that an escape in the text cannot pass for one of ours. A decrypted
// value is data from elsewhere: printed as it is, it could move the cursor, retitle the window
// or answer the terminal's queries.
std::string EscapeControlCharacters(std::string_view utf8);

// What a decrypted text becomes on `out`: escaped on a terminal, the exact bytes otherwise
// (scripts that capture the output get the value itself).
std::string ForDisplay(std::string_view utf8, const std::ostream& out);

}  // namespace marvis::deploy
