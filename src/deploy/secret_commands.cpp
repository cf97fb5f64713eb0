/*
 * Implements four deployment commands. Each one declares its options on a CommandLine, parses
 * them, checks what the parser cannot, converts terminal UTF-8 to GBK and calls a cipher or a file
 * writer. "value" and "password" encrypt or decrypt a single text, taking the direction from the
 * first positional; "value" also takes a key from ParseKey. Decrypted results go through
 * ForDisplay. "stdat" and "keyconfig" gather their options into a configuration and write it to
 * the file named by --out.
 */
#include "deploy/secret_commands.h"

#include <optional>

#include "app/fixed_config_keys.h"
#include "deploy/command_line.h"
#include "deploy/deployment_files.h"
#include "deploy/terminal_text.h"
#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"
#include "facilities/password/saved_password.h"
#include "platform/common/codepage.h"
#include "platform/common/profile.h"
#include "platform/common/text.h"

namespace marvis::deploy {
namespace {

using platform::GbkToUtf8;
using platform::Utf8ToGbk;

// "encrypt" or "decrypt" as the first argument; anything else is a usage error.
std::optional<bool> Direction(const std::vector<std::string>& args) {
  // Matching is exact and case-sensitive, so "Encrypt" is a usage error.
  if (args.empty()) return std::nullopt;
  if (args[0] == "encrypt") return true;
  if (args[0] == "decrypt") return false;
  return std::nullopt;
}

// Resolves --key. The two names fetch the built-in keys from their key boxes. Anything else must
// be exactly 32 hex digits, read two at a time into the 16 key bytes, so "00ff…" gives key[0] 0x00
// and key[1] 0xFF; any other length or a bad pair gives nullopt.
std::optional<TCipherKey> ParseKey(const std::string& text) {
  TCipherKey key{};
  if (text == "client") {
    TClientKey().GetKey(key);
    return key;
  }
  if (text == "server") {
    TServerKey().GetKey(key);
    return key;
  }
  if (text.size() != 32) return std::nullopt;
  for (size_t i = 0; i < 16; ++i) {
    auto byte = platform::ParseInteger("0x" + text.substr(i * 2, 2));
    // A pair that begins with a sign is refused on its own, whatever the integer parser makes of
    // it.
    if (!byte || text[i * 2] == '-' || text[i * 2] == '+') return std::nullopt;
    key[i] = static_cast<uint8_t>(*byte);
  }
  return key;
}

}  // namespace

int RunValueCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl("value encrypt|decrypt --key client|server|HEX TEXT",
                 "Encrypts a text into the stored form of the configuration value cipher, or\n"
                 "decrypts a stored value. Texts are UTF-8 on the terminal and GBK inside.\n"
                 "On a terminal, control characters of a decrypted text are shown escaped\n"
                 "(\\x1B, \\t, ...; a backslash as \\\\); piped, its bytes come as they are.");
  cl.Option("key", "KEY", "client, server, or 32 hex digits of a key of your own", true)
      .Positional("encrypt|decrypt", "the direction")
      .Positional("TEXT", "the plain text, or the stored Base64 value");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  auto encrypt = Direction(cl.Positionals());
  auto key = ParseKey(cl.Value("key"));
  // The direction is checked first, so when both are wrong only the direction message appears.
  if (!encrypt || !key) {
    err << "marvis-deploy value: "
        << (!encrypt ? "say encrypt or decrypt" : "--key must be client, server or 32 hex digits")
        << "\n";
    return kExitUsage;
  }
  // The second positional is the text; the first was the direction.
  const std::string& text = cl.Positionals()[1];
  // Encrypting converts the text to GBK first; decrypting converts the GBK result back to UTF-8
  // before ForDisplay escapes it for a terminal.
  if (*encrypt)
    out << EncryptValue(Utf8ToGbk(text), *key) << "\n";
  else
    out << ForDisplay(GbkToUtf8(DecryptValue(text, *key)), out) << "\n";
  return kExitOk;
}

int RunPasswordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl("password encrypt|decrypt [--key-text T] TEXT",
                 "Encrypts a text the way the client remembers a user name or password in\n"
                 "\"Config.ini\", or decrypts such a stored value. On a terminal, control\n"
                 "characters of a decrypted text are shown escaped, as \"value\" does.");
  cl.Option("key-text", "T", "key text (default \"" + std::string(kSavedPasswordKeyText) + "\")")
      .Positional("encrypt|decrypt", "the direction")
      .Positional("TEXT", "the plain text, or the stored hexadecimal value");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  auto encrypt = Direction(cl.Positionals());
  if (!encrypt) {
    err << "marvis-deploy password: say encrypt or decrypt\n";
    return kExitUsage;
  }
  // The key text, whether default or given, is converted to GBK like the text itself.
  std::string key_text = Utf8ToGbk(cl.Value("key-text", std::string(kSavedPasswordKeyText)));
  const std::string& text = cl.Positionals()[1];
  if (*encrypt) {
    out << DesEncryptToHex(Utf8ToGbk(text), key_text) << "\n";
    return kExitOk;
  }
  // The cipher reads a bad value as empty; say plainly why instead.
  if (text.empty() || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
    err << "marvis-deploy password: \"" << text << "\" is not a stored value (hex digits)\n";
    return kExitFailure;
  }
  out << ForDisplay(GbkToUtf8(DesDecryptFromHex(text, key_text)), out) << "\n";
  return kExitOk;
}

int RunStdatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string known;
  // Builds the help's list of deployment keys: each name is padded to 16 columns, so a 4-character
  // name gets 12 spaces, followed by its meaning and any fallback.
  for (const auto& k : fixed_config::kDeploymentKeys)
    known += "\n  " + std::string(k.name) + std::string(16 - k.name.size(), ' ') +
             std::string(k.meaning) +
             (k.fallback.empty() ? "" : " (default " + std::string(k.fallback) + ")");
  CommandLine cl(
      "stdat --out FILE --home URL --appkey-url URL --nick NICK [--app-name NAME] "
      "[KEY=VALUE ...]",
      "Writes the client's data archive \"st.dat\": one entry \"config.ini\" with the\n"
      "rebate site's address, the key configuration's address and the affiliate nick\n"
      "encrypted under the client key, under the archive password the client knows.\n"
      "KEY=VALUE adds a plain address of this deployment; the keys are:" +
          known);
  cl.Option("out", "FILE", "archive to write, usually st.dat in the program folder", true)
      .Option("home", "URL", "home address of the rebate site", true)
      .Option("appkey-url", "URL", "address of the key configuration", true)
      .Option("nick", "NICK", "the affiliate account's nick", true)
      .Option("app-name", "NAME", "the product's name (plain)")
      .MorePositionals("KEY=VALUE plain keys (see above)");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();

  // The fields follow the struct's order: product name, nick, home address, key configuration
  // address, then the plain pairs filled in below.
  FixedConfiguration config{Utf8ToGbk(cl.Value("app-name")),
                            Utf8ToGbk(cl.Value("nick")),
                            Utf8ToGbk(cl.Value("home")),
                            Utf8ToGbk(cl.Value("appkey-url")),
                            {}};
  for (const std::string& pair : cl.Positionals()) {
    size_t eq = pair.find('=');
    std::string name = pair.substr(0, eq);
    bool known_key = false;
    // A key matches case-insensitively in ASCII and is stored with the table's own spelling. A
    // text without '=' never matches, because eq is npos.
    for (const auto& k : fixed_config::kDeploymentKeys)
      if (eq != std::string::npos && platform::SameTextAscii(k.name, name)) {
        known_key = true;
        name = std::string(k.name);
      }
    if (!known_key) {
      err << "marvis-deploy stdat: \"" << pair
          << "\" is not KEY=VALUE with a known key (see --help)\n";
      return kExitUsage;
    }
    // The value is everything after the first '=', so it may contain more '=' signs or be empty; a
    // repeated key is appended again.
    config.plain.emplace_back(name, Utf8ToGbk(pair.substr(eq + 1)));
  }
  WriteStdat(cl.Value("out"), config);
  out << "wrote " << cl.Value("out") << "\n";
  return kExitOk;
}

int RunKeyconfigCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  CommandLine cl(
      "keyconfig --out FILE --pid PID --shop-fan F --keyword K --app KEY:SECRET "
      "[--app ...]",
      "Writes the key configuration the client downloads after login: the affiliate\n"
      "PID, the rebate factor, the search box's default text and the application keys\n"
      "and secrets, these encrypted under the server key.");
  cl.Option("out", "FILE", "file to write", true)
      .Option("pid", "PID", "affiliate publisher id, such as mm_12345678_0_0", true)
      .Option("shop-fan", "F", "share of the commission shown as rebate, such as 0.75", true)
      .Option("keyword", "K", "default text of the main window's search box", true)
      .Option("app", "KEY:SECRET", "one application key and its secret", true, true);
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  // The rebate factor is only checked as a decimal; the text as given is what gets stored.
  if (!platform::ParseDecimal(cl.Value("shop-fan"))) {
    err << "marvis-deploy keyconfig: --shop-fan must be a decimal number such as 0.75\n";
    return kExitUsage;
  }
  // Only the keyword is converted to GBK; the PID and the application keys and secrets go in as
  // typed.
  KeyConfiguration config{
      cl.Value("pid"), cl.Value("shop-fan"), Utf8ToGbk(cl.Value("keyword")), {}};
  // --app may be given several times. Each one is split at its first colon, so a secret may itself
  // contain colons.
  for (const std::string& app : cl.Values("app")) {
    size_t colon = app.find(':');
    if (colon == std::string::npos) {
      err << "marvis-deploy keyconfig: --app \"" << app << "\" is not KEY:SECRET\n";
      return kExitUsage;
    }
    config.apps.push_back({app.substr(0, colon), app.substr(colon + 1)});
  }
  // The configuration text is loaded into a profile, which is saved to the --out file.
  platform::Profile::FromText(KeyConfigurationText(config)).Save(cl.Value("out"));
  const std::vector<std::string> apps = cl.Values("app");
  out << "wrote " << cl.Value("out") << " with " << apps.size() << " application keys\n";
  return kExitOk;
}

}  // namespace marvis::deploy
