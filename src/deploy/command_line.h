// A small parser for the deployment tool's subcommands: "--name value" options, flags,
// positional arguments and a generated "--help".
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace marvis::deploy {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class CommandLine {
 public:
  // `usage` is the synopsis after the program name ("package --password P --out FILE DIR").
  CommandLine(std::string usage, std::string description);

  CommandLine& Option(std::string name, std::string value_name, std::string help,
                      bool required = false, bool repeated = false);
  CommandLine& Flag(std::string name, std::string help);
  CommandLine& Positional(std::string name, std::string help);
  // Positional arguments after the named ones are collected instead of refused.
  CommandLine& MorePositionals(std::string help);

  // Returns false when the command must not run: after "--help" (printed to `out`, exit code 0)
  // or after a usage error (printed to `err`, exit code 2).
  [[nodiscard]] bool Parse(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);
  int ExitCode() const { return exit_code_; }

  bool Has(const std::string& name) const;
  std::string Value(const std::string& name, const std::string& fallback = {}) const;
  std::vector<std::string> Values(const std::string& name) const;
  const std::vector<std::string>& Positionals() const { return positionals_; }

  void PrintHelp(std::ostream& out) const;

 private:
  struct OptionInfo {
    std::string name, value_name, help;
    bool required = false, repeated = false;
  };
  const OptionInfo* FindOption(const std::string& name) const;

  std::string usage_, description_;
  std::vector<OptionInfo> options_;
  std::vector<std::pair<std::string, std::string>> positional_names_;
  std::string more_positionals_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positionals_;
  int exit_code_ = kExitOk;
};

}  // namespace marvis::deploy
