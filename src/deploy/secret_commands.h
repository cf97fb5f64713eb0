// The deployment tool's commands for protected data: single values under the value cipher or
// the saved-password cipher, the client's "st.dat" and the downloadable key configuration.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace marvis::deploy {

int RunValueCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunPasswordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunStdatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunKeyconfigCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace marvis::deploy
