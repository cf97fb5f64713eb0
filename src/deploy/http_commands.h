// The deployment tool's network commands: "http" runs requests the way the client does, and
// "site-check" tells whoever runs a rebate site whether it answers what the programs rely on.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace marvis::deploy {

int RunHttpCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunSiteCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace marvis::deploy
