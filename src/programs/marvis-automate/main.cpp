// marvis-automate: sends one request to a program's automation interface and prints the
// answer, for people and scripts.
//
//   marvis-automate SOCKET OP [KEY=VALUE ...]
// Values are read as JSON when they parse (numbers, true, [1,2,3,4], "quoted"), else as text.
// Example: marvis-automate /tmp/m.sock click_control window=Tfrm_Main name=BClose
#include <iostream>
#include <string>

#include "platform/automation/automation_client.h"

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) == "--help") {
    std::ostream& out = argc >= 2 && std::string(argv[1]) == "--help" ? std::cout : std::cerr;
    out << "usage: marvis-automate SOCKET OP [KEY=VALUE ...]\n\n"
           "Sends {\"op\": OP, KEY: VALUE, ...} to the program serving automation at SOCKET and\n"
           "prints the answer as one JSON line. Exit code 1 when the answer is an error.\n"
           "See docs/automation.md for the operations.\n";
    return argc >= 2 && std::string(argv[1]) == "--help" ? 0 : 2;
  }
  nlohmann::json request = {{"op", argv[2]}};
  for (int i = 3; i < argc; ++i) {
    std::string pair = argv[i];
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
    marvis::platform::AutomationClient client(argv[1]);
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
