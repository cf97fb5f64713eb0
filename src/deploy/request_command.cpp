/*
 * Runs the "request" command. It parses the options, turns the given or current local time into a
 * std::tm, converts every text except the gateway from UTF-8 to GBK, hands them to
 * SignConvertRequest and prints the address and the digested text back in UTF-8.
 */
#include "deploy/request_command.h"

#include <cstdio>
#include <ctime>

#include "app/fixed_config_keys.h"
#include "app/request_signing.h"
#include "deploy/command_line.h"
#include "platform/common/codepage.h"

namespace marvis::deploy {

int RunRequestCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl(
      "request --key K --secret S --nick N --item ID [--outer-code C] [--time T] [--gateway URL]",
      "Prints the marketplace lookup request the client would send for an item, built\n"
      "and signed by the client's own code, and the text whose MD5 is the signature.\n"
      "Whoever runs a gateway account sees from it why a signature is refused.\n"
      "Values are plain (not encrypted); texts UTF-8 here, GBK in the request.");
  cl.Option("key", "K", "application key", true)
      .Option("secret", "S", "its secret", true)
      .Option("nick", "N", "the affiliate nick", true)
      .Option("item", "ID", "item id", true)
      .Option("outer-code", "C", "outer code (default \"soft\", the user id after login)")
      .Option("time", "T", "local time \"yyyy-mm-dd hh:mm:ss\" (default: now)")
      .Option("gateway", "URL",
              "gateway scheme and host (default " +
                  std::string(fixed_config::kDeploymentKeys[0].fallback) + ")");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();

  std::tm local{};
  if (cl.Has("time")) {
    // All six fields must match, so a time without seconds is a usage error.
    if (std::sscanf(cl.Value("time").c_str(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon,
                    &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec) != 6) {
      err << "marvis-deploy request: --time must read \"yyyy-mm-dd hh:mm:ss\"\n";
      return kExitUsage;
    }
    // std::tm counts years from 1900 and months from 0, so year 2000 becomes 100 and month 3
    // becomes 2.
    local.tm_year -= 1900;
    local.tm_mon -= 1;
  } else {
    std::time_t now = std::time(nullptr);
    // With no --time, the signature uses the machine's local clock at this moment.
    localtime_r(&now, &local);
  }
  using platform::Utf8ToGbk;
  // The gateway defaults to the fallback of the first deployment key, the value the help text
  // shows, and the outer code defaults to "soft".
  SignedRequest request = SignConvertRequest(
      cl.Value("gateway", std::string(fixed_config::kDeploymentKeys[0].fallback)),
      Utf8ToGbk(cl.Value("key")), Utf8ToGbk(cl.Value("secret")), Utf8ToGbk(cl.Value("nick")),
      Utf8ToGbk(cl.Value("item")), Utf8ToGbk(cl.Value("outer-code", "soft")), local);
  // Both results come back in GBK and are converted for the UTF-8 terminal.
  out << "address:  " << platform::GbkToUtf8(request.url) << "\n";
  out << "digested: " << platform::GbkToUtf8(request.digested_text) << "\n";
  return kExitOk;
}

}  // namespace marvis::deploy
