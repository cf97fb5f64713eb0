// marvis-deploy: the tool for whoever deploys the client. It writes the files the client and
// the updater read (update packages, and more as the deployment needs them) and reads them
// back through the client's own code.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "deploy/archive_commands.h"
#include "deploy/command_line.h"
#include "deploy/http_commands.h"
#include "deploy/request_command.h"
#include "deploy/secret_commands.h"
#include "platform/common/codepage.h"

namespace {

using marvis::deploy::kExitFailure;
using marvis::deploy::kExitOk;
using marvis::deploy::kExitUsage;

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const std::vector<std::string>&, std::ostream&, std::ostream&);
};

constexpr Command kCommands[] = {
    {"package", "pack a folder into a password-protected update package",
     marvis::deploy::RunPackageCommand},
    {"archive", "list, read, test or extract a ZIP archive with the client's reader",
     marvis::deploy::RunArchiveCommand},
    {"value", "encrypt or decrypt one value of the configuration value cipher",
     marvis::deploy::RunValueCommand},
    {"password", "encrypt or decrypt a remembered user name or password",
     marvis::deploy::RunPasswordCommand},
    {"stdat", "write the client's data archive st.dat", marvis::deploy::RunStdatCommand},
    {"keyconfig", "write the key configuration with the application keys",
     marvis::deploy::RunKeyconfigCommand},
    {"http", "run GET and form POST requests the way the client does",
     marvis::deploy::RunHttpCommand},
    {"site-check", "check that a rebate site answers what the programs rely on",
     marvis::deploy::RunSiteCheckCommand},
    {"request", "show the signed marketplace lookup request for an item",
     marvis::deploy::RunRequestCommand},
};

void PrintUsage(std::ostream& out) {
  out << "usage: marvis-deploy COMMAND [options]\n\ncommands:\n";
  for (const Command& command : kCommands)
    out << "  " << command.name << std::string(12 - std::string(command.name).size(), ' ')
        << command.summary << "\n";
  out << "\nRun \"marvis-deploy COMMAND --help\" for the options of a command.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintUsage(std::cout);
    return kExitOk;
  }
  for (const Command& command : kCommands) {
    if (args[0] != command.name) continue;
    try {
      return command.run({args.begin() + 1, args.end()}, std::cout, std::cerr);
    } catch (const std::exception& error) {
      // Facility errors carry texts in the program's code page; the terminal speaks UTF-8.
      std::cerr << "marvis-deploy " << command.name << ": "
                << marvis::platform::GbkToUtf8(error.what()) << "\n";
      return kExitFailure;
    }
  }
  std::cerr << "marvis-deploy: unknown command \"" << args[0] << "\"\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}
