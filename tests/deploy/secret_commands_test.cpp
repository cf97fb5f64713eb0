// The deployment tool's commands for protected data, run as a deployer runs them, and their
// output read back through the client's own readers.
#include <gtest/gtest.h>

#include "facilities/archive/stdat_password.h"
#include "facilities/archive/zip_file.h"
#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"
#include "facilities/password/saved_password.h"
#include "platform/common/profile.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

using test::RunCommand;
using test::ShellQuote;

// Runs the deployment tool's commands for protected data, then reads their output back with the
// client's own code to check that the client would accept it. value encrypts or decrypts text with
// the client key, the server key or a key given in hex; password handles saved-password hex; stdat
// writes a password-protected ZIP holding config.ini; keyconfig writes an INI file of app keys.
// ClientDecrypt and ServerDecrypt fill a TCipherKey from the matching key provider and decrypt
// with DecryptValue, as the client does. Non-ASCII arguments are converted to GBK before they are
// stored.
std::string Deploy(const std::string& args) {
  return std::string(MARVIS_DEPLOY_EXE) + " " + args;
}

std::string ClientDecrypt(const std::string& stored) {
  TCipherKey key{};
  TClientKey().GetKey(key);
  return DecryptValue(stored, key);
}

std::string ServerDecrypt(const std::string& stored) {
  TCipherKey key{};
  TServerKey().GetKey(key);
  return DecryptValue(stored, key);
}

TEST(DeploySecrets, EveryCommandHasHelp) {
  for (const char* command :
       {"value --help", "password --help", "stdat --help", "keyconfig --help"}) {
    auto result = RunCommand(Deploy(command));
    EXPECT_EQ(result.exit_code, 0) << command;
    EXPECT_NE(result.output.find("usage: marvis-deploy"), std::string::npos) << command;
  }
}

TEST(DeploySecrets, ValuesRoundTripThroughTheTool) {
  struct Case {
    const char* key;
    const char* text;
  };
  // The third key is given as 32 hex digits; the empty text checks that an empty value also round
  // trips.
  const Case kCases[] = {{"client", "http://127.0.0.1:8080"},
                         {"server", "12345678"},
                         {"000102030405060708090a0b0c0d0e0f", "返利 nick"},
                         {"client", ""}};
  for (const Case& c : kCases) {
    auto encrypted =
        RunCommand(Deploy(std::string("value encrypt --key ") + c.key + " " + ShellQuote(c.text)));
    ASSERT_EQ(encrypted.exit_code, 0) << c.key;
    // Drops the newline the tool prints after the value.
    std::string stored = encrypted.output.substr(0, encrypted.output.size() - 1);
    auto decrypted =
        RunCommand(Deploy(std::string("value decrypt --key ") + c.key + " " + ShellQuote(stored)));
    EXPECT_EQ(decrypted.exit_code, 0);
    EXPECT_EQ(decrypted.output, std::string(c.text) + "\n") << c.key;
  }
  // Stored as GBK: the client decrypts the bytes of the code page, not UTF-8.
  auto gbk = RunCommand(Deploy("value encrypt --key client 返利"));
  // The stored bytes must decrypt to the code-page bytes, not to the UTF-8 the command line
  // carried.
  EXPECT_EQ(ClientDecrypt(gbk.output.substr(0, gbk.output.size() - 1)), "\xB7\xB5\xC0\xFB");

  // A blank is not a Base64 character, so decryption fails at run time with exit 1, not as a usage
  // error.
  auto bad = RunCommand(Deploy("value decrypt --key client 'AB CD' 2>&1"));
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.output.find("Invalid Base64 Character"), std::string::npos) << bad.output;
  // A 4-digit hex key is refused as a usage error, while the 32-digit one above is accepted.
  EXPECT_EQ(RunCommand(Deploy("value encrypt --key 0011 x 2>/dev/null")).exit_code, 2);
}

TEST(DeploySecrets, DecryptedControlCharactersReachATerminalEscaped) {
  TCipherKey key{};
  TClientKey().GetKey(key);
  // A value that would retitle the terminal window, then ring its bell.
  const std::string hostile = "\x1B]0;owned\x07\tC:\\x\r\n";
  const std::string stored = EncryptValue(hostile, key);
  const std::string hex = DesEncryptToHex(hostile, kSavedPasswordKeyText);
  // The escape, bell, tab, CR and LF come out as literal escape text and the backslash is doubled;
  // only the final newline is real.
  const std::string escaped = "\\x1B]0;owned\\x07\\tC:\\\\x\\r\\n\n";
  for (const std::string& command :
       {"value decrypt --key client " + ShellQuote(stored), "password decrypt " + hex}) {
    // Piped output carries the raw bytes.
    EXPECT_EQ(RunCommand(Deploy(command)).output, hostile + "\n") << command << ": piped as is";
    auto shown = test::RunOnTerminal(Deploy(command));
    EXPECT_EQ(shown.exit_code, 0) << command;
    EXPECT_EQ(shown.output, escaped) << command;
  }
}

TEST(DeploySecrets, PasswordsRoundTripThroughTheTool) {
  auto stored = RunCommand(Deploy("password encrypt 用户名"));
  ASSERT_EQ(stored.exit_code, 0);
  std::string hex = stored.output.substr(0, stored.output.size() - 1);
  // The tool converts the argument before encrypting, so its hex matches the library's own
  // encryption of the converted bytes.
  EXPECT_EQ(hex, DesEncryptToHex("\xD3\xC3\xBB\xA7\xC3\xFB", kSavedPasswordKeyText));
  EXPECT_EQ(RunCommand(Deploy("password decrypt " + hex)).output, "用户名\n");
  // The inner output keeps its trailing newline; passed unquoted, the shell splits it away, so
  // decrypt gets just the hex.
  EXPECT_EQ(RunCommand(Deploy("password decrypt --key-text other " +
                              RunCommand(Deploy("password encrypt --key-text other pw")).output))
                .output,
            "pw\n");
  // "G" is not a hex digit, so decryption fails with exit 1.
  EXPECT_EQ(RunCommand(Deploy("password decrypt G 2>/dev/null")).exit_code, 1);
}

TEST(DeploySecrets, StdatIsReadByTheClientAndByInfoZip) {
  test::Sandbox sandbox;
  auto out = sandbox / "st.dat";
  auto made = RunCommand(Deploy("stdat --out " + ShellQuote(out.string()) +
                                " --home http://127.0.0.1:8080 --appkey-url "
                                "http://127.0.0.1:8080/SoftConfig/key.ini --nick 返利nick "
                                "--app-name Marvisto gatewaybase=http://127.0.0.1:8080 "
                                "MarketDomain=127.0.0.1"),
                         true);
  ASSERT_EQ(made.exit_code, 0) << made.output;

  TZipFile file(out);
  platform::MemoryStream stream;
  ASSERT_TRUE(file.ReadEntry("config.ini", stream));
  auto config = platform::Profile::FromText(stream.Bytes());
  // The section is read as "CONFIG" here and as "config" below, so the lookups do not depend on
  // the section's case.
  EXPECT_EQ(ClientDecrypt(config.ReadString("CONFIG", "HomePage", "")), "http://127.0.0.1:8080");
  EXPECT_EQ(ClientDecrypt(config.ReadString("config", "AppkeyUrl", "")),
            "http://127.0.0.1:8080/SoftConfig/key.ini");
  EXPECT_EQ(ClientDecrypt(config.ReadString("config", "NickName", "")), "\xB7\xB5\xC0\xFBnick");
  // AppName, GatewayBase and MarketDomain are stored as plain text; HomePage, AppkeyUrl and
  // NickName are encrypted with the client key.
  EXPECT_EQ(config.ReadString("config", "AppName", ""), "Marvisto");
  EXPECT_EQ(config.ReadString("config", "GatewayBase", ""), "http://127.0.0.1:8080");
  EXPECT_EQ(config.ReadString("config", "MarketDomain", ""), "127.0.0.1");

  auto peer = RunCommand("unzip -p -P " + ShellQuote(BuildStdatPassword()) + " " +
                         ShellQuote(out.string()) + " config.ini");
  EXPECT_EQ(peer.exit_code, 0);
  // Info-ZIP, given the password from BuildStdatPassword, reads the same config.ini bytes as the
  // client's reader.
  EXPECT_EQ(peer.output, stream.Bytes());

  auto typo = RunCommand(Deploy("stdat --out x --home h --appkey-url a --nick n Gateway=x 2>&1"));
  EXPECT_EQ(typo.exit_code, 2);
  // An unknown key is refused as a usage error, with exit 2, and the message names the problem.
  EXPECT_NE(typo.output.find("not KEY=VALUE with a known key"), std::string::npos);
}

TEST(DeploySecrets, KeyConfigurationDecryptsBackToItsPairs) {
  test::Sandbox sandbox;
  auto out = sandbox / "key.ini";
  auto made =
      RunCommand(Deploy("keyconfig --out " + ShellQuote(out.string()) +
                        " --pid mm_1_2_3 --shop-fan 0.5 --keyword 连衣裙 --app 12345678:abcdef"
                        " --app 87654321:fedcba"),
                 true);
  ASSERT_EQ(made.exit_code, 0) << made.output;
  auto config = platform::Profile::FromFile(out);
  // AppCount is the number of --app options, and the pairs are numbered from 1.
  EXPECT_EQ(config.ReadInteger("config", "AppCount", 0), 2);
  EXPECT_EQ(config.ReadString("config", "MyPid", ""), "mm_1_2_3");
  EXPECT_EQ(config.ReadDecimal("config", "Shop_Fan", 0), 0.5);
  // The keyword is converted to GBK but not encrypted.
  EXPECT_EQ(config.ReadString("config", "KeyWord", ""), "\xC1\xAC\xD2\xC2\xC8\xB9");
  // Each --app value is split at the colon into key and secret, and both are encrypted with the
  // server key.
  EXPECT_EQ(ServerDecrypt(config.ReadString("config", "App_Key1", "")), "12345678");
  EXPECT_EQ(ServerDecrypt(config.ReadString("config", "App_Secre1", "")), "abcdef");
  EXPECT_EQ(ServerDecrypt(config.ReadString("config", "App_Key2", "")), "87654321");
  EXPECT_EQ(ServerDecrypt(config.ReadString("config", "App_Secre2", "")), "fedcba");

  // A --shop-fan that is not a number is a usage error.
  EXPECT_EQ(RunCommand(Deploy("keyconfig --out x --pid p --shop-fan abc --keyword k --app 1:2 "
                              "2>/dev/null"))
                .exit_code,
            2);
}

}  // namespace
}  // namespace marvis
