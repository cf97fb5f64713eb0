// New globally unique identifiers, for names no two runs or machines may share.
#pragma once

#include <string>

namespace marvis::platform {

// A new random GUID in its standard text form: braces, upper-case hexadecimal digits,
// "{8-4-4-4-12}".
std::string NewGuidText();

}  // namespace marvis::platform
