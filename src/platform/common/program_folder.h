// Where the running program lies: its folder (with a trailing separator) and its file name.
#pragma once

#include <string>

namespace marvis::platform {

std::string ProgramFolder();
std::string ProgramFileName();

}  // namespace marvis::platform
