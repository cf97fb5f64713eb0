// The two configuration files a deployment produces for the client, as library functions so
// that the deployment tool and the reference site write them the same way.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace marvis::deploy {

// Texts in the program's code page (GBK).
struct FixedConfiguration {
  std::string app_name;
  std::string nick;                                        // stored encrypted under the client key
  std::string home;                                        // stored encrypted under the client key
  std::string appkey_url;                                  // stored encrypted under the client key
  std::vector<std::pair<std::string, std::string>> plain;  // deployment keys, written as given
};

// The text of "config.ini".
std::string FixedConfigurationText(const FixedConfiguration& config);
// "st.dat": one root entry "config.ini" under the data archive's password.
void WriteStdat(const std::filesystem::path& path, const FixedConfiguration& config);

struct ApplicationKey {
  std::string key;
  std::string secret;
};

struct KeyConfiguration {
  std::string pid;
  std::string shop_fan;              // decimal text, such as "0.75"
  std::string keyword;               // GBK
  std::vector<ApplicationKey> apps;  // stored encrypted under the server key
};

// The INI text the client downloads after login.
std::string KeyConfigurationText(const KeyConfiguration& config);

}  // namespace marvis::deploy
