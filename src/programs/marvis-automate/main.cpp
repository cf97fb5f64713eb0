// marvis-automate: sends one request to a program's automation interface and prints the
// answer, for people and scripts.
//
//   marvis-automate [--timeout SECONDS] SOCKET OP [KEY=VALUE ...]
// Values are read as JSON when they parse (numbers, true, [1,2,3,4], "quoted"), else as text.
// Example: marvis-automate /tmp/m.sock click_control window=Tfrm_Main name=BClose
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/automation/automation_client.h"

namespace {

// A request can wait for a dialog, which takes its default after 60 seconds: the default
// time-out leaves room for that.
constexpr int kDefaultTimeoutSeconds = 90;

constexpr const char* kUsage =
    "usage: marvis-automate [--timeout SECONDS] SOCKET OP [KEY=VALUE ...]\n\n"
    "Sends {\"op\": OP, KEY: VALUE, ...} to the program serving automation at SOCKET and\n"
    "prints the answer as one JSON line. Exit code 1 when the answer is an error or none\n"
    "comes within the time-out (default 90 seconds, connecting included).\n"
    "See docs/automation.md for the operations.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::cout << kUsage;
    return 0;
  }
  int timeout_s = kDefaultTimeoutSeconds;
  if (args.size() >= 2 && args[0] == "--timeout") {
    char* end = nullptr;
    long value = std::strtol(args[1].c_str(), &end, 10);
    if (args[1].empty() || *end != '\0' || value < 1 || value > 86400) {
      std::cerr << "marvis-automate: --timeout takes whole seconds from 1 to 86400\n";
      return 2;
    }
    timeout_s = static_cast<int>(value);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2) {
    std::cerr << kUsage;
    return 2;
  }
  nlohmann::json request = {{"op", args[1]}};
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& pair = args[i];
    size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      std::cerr << "marvis-automate: \"" << pair << "\" is not KEY=VALUE\n";
      return 2;
    }
    std::string value = pair.substr(eq + 1);
    nlohmann::json parsed = nlohmann::json::parse(value, nullptr, false);
    request[pair.substr(0, eq)] = parsed.is_discarded() ? nlohmann::json(value) : parsed;
  }
  try {
    const std::chrono::seconds timeout(timeout_s);
    marvis::platform::AutomationClient client(
        args[0], std::min<std::chrono::milliseconds>(timeout, std::chrono::seconds(10)));
    client.SetTimeout(timeout);
    nlohmann::json answer = client.CallRaw(request);
    std::cout << answer.dump() << "\n";
    if (!answer.value("ok", false)) {
      std::cerr << "marvis-automate: " << answer.value("error", "failed") << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "marvis-automate: " << e.what() << "\n";
    return 1;
  }
}
