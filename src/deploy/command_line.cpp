/*
 * A builder-style argument parser: a subcommand declares its options, flags and positional
 * arguments by chained calls, calls Parse once, then reads the results by name. Parse walks the
 * arguments left to right, storing option values in values_ under the option's name and everything
 * else in positionals_. Required options and positional counts are checked only after the walk. A
 * false return means the command must stop, and exit_code_ tells whether help was shown (0) or
 * usage failed (2). PrintHelp builds its text from the same declarations.
 */
#include "deploy/command_line.h"

#include <algorithm>
#include <iomanip>

namespace marvis::deploy {

CommandLine::CommandLine(std::string usage, std::string description)
    : usage_(std::move(usage)), description_(std::move(description)) {}

CommandLine& CommandLine::Option(std::string name, std::string value_name, std::string help,
                                 bool required, bool repeated) {
  options_.push_back({std::move(name), std::move(value_name), std::move(help), required, repeated});
  return *this;
}

// A flag is an option with an empty value_name, which is how Parse tells it apart. Each occurrence
// is stored as an empty string so Has sees it. A flag may be given more than once.
CommandLine& CommandLine::Flag(std::string name, std::string help) {
  options_.push_back({std::move(name), "", std::move(help), false, false});
  return *this;
}

CommandLine& CommandLine::Positional(std::string name, std::string help) {
  positional_names_.emplace_back(std::move(name), std::move(help));
  return *this;
}

CommandLine& CommandLine::MorePositionals(std::string help) {
  more_positionals_ = std::move(help);
  return *this;
}

const CommandLine::OptionInfo* CommandLine::FindOption(const std::string& name) const {
  auto it = std::find_if(options_.begin(), options_.end(),
                         [&](const OptionInfo& o) { return o.name == name; });
  return it == options_.end() ? nullptr : &*it;
}

bool CommandLine::Parse(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  // Every usage error goes through this: it prints the synopsis and the message to `err` and sets
  // exit code 2.
  auto fail = [&](const std::string& message) {
    err << "marvis-deploy " << usage_ << "\n" << message << " (see --help)\n";
    exit_code_ = kExitUsage;
    return false;
  };
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help is honored anywhere before "--", even after other options. It returns before the
    // required checks, so "--help" works without the required options.
    if (!options_done && (arg == "--help" || arg == "-h")) {
      PrintHelp(out);
      exit_code_ = kExitOk;
      return false;
    }
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    // The size test leaves "--" itself to the branch above. A single-dash argument other than "-h"
    // becomes a positional. After "--", every argument, "--help" included, is positional.
    if (!options_done && arg.size() > 2 && arg.starts_with("--")) {
      std::string name = arg.substr(2);
      std::string value;
      bool inline_value = false;
      // The split happens at the first '=', so "--out=a=b" gives the name "out" and the value
      // "a=b".
      if (size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        inline_value = true;
      }
      const OptionInfo* option = FindOption(name);
      if (!option) return fail("unknown option --" + name);
      if (option->value_name.empty()) {
        if (inline_value) return fail("--" + name + " takes no value");
        values_[name].push_back("");
        continue;
      }
      if (!inline_value) {
        if (i + 1 >= args.size()) return fail("--" + name + " needs a value");
        // The next argument is taken as the value even when it starts with "--": "--password
        // --out" sets the password to "--out".
        value = args[++i];
      }
      // The check runs before the push, so the second occurrence of a non-repeated option fails.
      if (!option->repeated && values_.count(name)) return fail("--" + name + " given twice");
      values_[name].push_back(value);
      continue;
    }
    positionals_.push_back(arg);
  }
  for (const OptionInfo& option : options_)
    if (option.required && !values_.count(option.name))
      return fail("--" + option.name + " is required");
  // The message names the first missing positional. With ARCHIVE and ENTRY declared and only one
  // argument given, it reads "missing ENTRY".
  if (positionals_.size() < positional_names_.size())
    return fail("missing " + positional_names_[positionals_.size()].first);
  if (positionals_.size() > positional_names_.size() && more_positionals_.empty())
    return fail("unexpected argument \"" + positionals_[positional_names_.size()] + "\"");
  return true;
}

bool CommandLine::Has(const std::string& name) const {
  return values_.count(name) > 0;
}

std::string CommandLine::Value(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  // Only the first stored value is returned. For a flag that is the empty string, so flags are
  // tested with Has.
  return it == values_.end() ? fallback : it->second.front();
}

std::vector<std::string> CommandLine::Values(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

void CommandLine::PrintHelp(std::ostream& out) const {
  out << "usage: marvis-deploy " << usage_ << "\n\n" << description_ << "\n";
  if (!positional_names_.empty() || !more_positionals_.empty()) {
    out << "\narguments:\n";
    for (const auto& [name, help] : positional_names_)
      out << "  " << std::left << std::setw(22) << name << help << "\n";
    if (!more_positionals_.empty())
      out << "  " << std::left << std::setw(22) << "..." << more_positionals_ << "\n";
  }
  out << "\noptions:\n";
  for (const OptionInfo& option : options_) {
    std::string left =
        "--" + option.name + (option.value_name.empty() ? "" : " " + option.value_name);
    out << "  " << std::left << std::setw(22) << left << option.help
        << (option.required ? " (required)" : "") << (option.repeated ? " (repeatable)" : "")
        << "\n";
  }
  out << "  " << std::left << std::setw(22) << "--help"
      << "show this text\n";
}

}  // namespace marvis::deploy
