/*
 * Builds the client's two configuration texts and the st.dat archive. FixedConfigurationText
 * writes one INI section by hand with CRLF line ends. It encrypts nick, home and appkey_url under
 * the client key and writes the plain pairs as given. WriteStdat packs that text as the single
 * entry "config.ini" under the stdat password. KeyConfigurationText builds its text through
 * platform::Profile and encrypts each application key and secret under the server key.
 */
#include "deploy/deployment_files.h"

#include "app/fixed_config_keys.h"
#include "deploy/zip_writer.h"
#include "facilities/archive/stdat_password.h"
#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"
#include "platform/common/profile.h"

namespace marvis::deploy {

std::string FixedConfigurationText(const FixedConfiguration& config) {
  TCipherKey key{};
  TClientKey().GetKey(key);
  std::string text = "[" + std::string(fixed_config::kSection) + "]\r\n";
  // Lines come out in a fixed order: the app name, the three encrypted values, then the plain
  // pairs in vector order.
  auto line = [&](std::string_view name, const std::string& value) {
    text += std::string(name) + "=" + value + "\r\n";
  };
  line(fixed_config::kAppName, config.app_name);
  line(fixed_config::kNickName, EncryptValue(config.nick, key));
  line(fixed_config::kHomePage, EncryptValue(config.home, key));
  line(fixed_config::kAppkeyUrl, EncryptValue(config.appkey_url, key));
  for (const auto& [name, value] : config.plain)
    line(name, value);
  return text;
}

void WriteStdat(const std::filesystem::path& path, const FixedConfiguration& config) {
  ZipWriter writer(path, BuildStdatPassword());
  writer.AddFile("config.ini", FixedConfigurationText(config));
  writer.Finish();
}

std::string KeyConfigurationText(const KeyConfiguration& config) {
  TCipherKey key{};
  TServerKey().GetKey(key);
  platform::Profile profile;
  const std::string section(fixed_config::kSection);
  // AppCount is written first; the key and secret names below are numbered to match it.
  profile.WriteInteger(section, "AppCount", static_cast<int32_t>(config.apps.size()));
  profile.WriteString(section, "KeyWord", config.keyword);
  profile.WriteString(section, "Shop_Fan", config.shop_fan);
  profile.WriteString(section, "MyPid", config.pid);
  for (size_t i = 0; i < config.apps.size(); ++i) {
    // Numbering starts at 1. Two apps give App_Key1, App_Secre1, App_Key2 and App_Secre2, the
    // names CheckKeyConfiguration reads back for n from 1 to AppCount.
    std::string n = std::to_string(i + 1);
    profile.WriteString(section, "App_Key" + n, EncryptValue(config.apps[i].key, key));
    profile.WriteString(section, "App_Secre" + n, EncryptValue(config.apps[i].secret, key));
  }
  return profile.Text();
}

}  // namespace marvis::deploy
