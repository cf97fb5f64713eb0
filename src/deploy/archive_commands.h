// The deployment tool's archive commands: "package" writes an update package, "archive"
// reads one back through the same reader the updater uses.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace marvis::deploy {

int RunPackageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunArchiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace marvis::deploy
