// Names in the client's fixed configuration ("config.ini" inside "st.dat", section "config").
// The deployment tool writes them and the client reads them, so both take the names from here.
#pragma once

#include <string_view>

namespace marvis::fixed_config {

inline constexpr std::string_view kSection = "config";

// Plain.
inline constexpr std::string_view kAppName = "AppName";
// Encrypted under the client key.
inline constexpr std::string_view kNickName = "NickName";
inline constexpr std::string_view kHomePage = "HomePage";
inline constexpr std::string_view kAppkeyUrl = "AppkeyUrl";

// Plain keys for the addresses a deployment chooses; each has a default for a deployment that
// leaves it out.
struct DeploymentKey {
  std::string_view name;
  std::string_view fallback;
  std::string_view meaning;
};

inline constexpr DeploymentKey kDeploymentKeys[] = {
    {"GatewayBase", "http://gw.api.taobao.com",
     "scheme and host of the marketplace's open platform gateway (\"/router/rest\" follows)"},
    {"MarketDomain", "taobao.com", "domain name in the marketplace's item page addresses"},
    {"MallDomain", "tmall.com", "domain name in the mall's item page addresses"},
    {"FrontPageHost", "www.taobao.com", "host name of the marketplace's front page"},
    {"SinaShareBase", "http://v.t.sina.com.cn", "scheme and host of the first share page"},
    {"QQShareBase", "http://share.v.t.qq.com", "scheme and host of the second share page"},
    {"ProductSite", "", "the product's web site (help article); empty: the rebate site"},
    {"DownloadPage", "", "the product's download page; empty: the rebate site"},
};

}  // namespace marvis::fixed_config
