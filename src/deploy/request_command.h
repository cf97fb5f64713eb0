// "request": the marketplace lookup request as the client would build and sign it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace marvis::deploy {

int RunRequestCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace marvis::deploy
