// The site's demo data: version, key configuration, users, items and announcements, read from
// a JSON file so that tests and demos can bring their own. Texts are UTF-8 as in the file.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace marvis::site {

class SiteDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SiteOrder {
  std::string item_id;
  std::string date;
  std::string state;
};

struct SiteWithdrawal {
  std::string date;
  std::string amount;
  std::string state;
};

struct SiteUser {
  int id = 0;
  std::string name;
  std::string password;  // the client sends it as GBK bytes
  std::string show_name;
  int level = 1;  // 1 to 3
  std::string balance;
  std::string withdrawn;
  std::vector<SiteOrder> orders;
  std::vector<SiteWithdrawal> withdrawals;
};

struct SiteItem {
  std::string id;
  std::string title;
  std::string price;
  std::string commission;  // empty: the item earns no rebate
  bool mall = false;       // sold in the mall rather than the marketplace
};

struct SiteAnnouncement {
  std::string type;
  std::string path;  // below the home address
  std::string title;
  std::string text;
};

struct SiteApp {
  std::string key;
  std::string secret;
};

struct MarketNames {
  std::string domain = "demo-market.test";
  std::string mall_domain = "demo-mall.test";
  std::string front_host = "www.demo-market.test";
};

struct SiteData {
  std::string product;
  std::string nick;
  std::string version_text;
  std::string version_date;
  std::string pid;
  std::string shop_fan;
  std::string keyword;
  MarketNames market;
  std::vector<SiteApp> apps;
  std::vector<SiteUser> users;
  std::vector<SiteItem> items;
  std::vector<SiteAnnouncement> announcements;

  const SiteUser* FindUser(std::string_view name) const;
  const SiteUser* FindUserById(int id) const;
  const SiteItem* FindItem(std::string_view id) const;
  const SiteApp* FindApp(std::string_view key) const;
};

// Both throw SiteDataError naming what is wrong.
SiteData ParseSiteData(std::string_view json);
SiteData LoadSiteData(const std::filesystem::path& path);

}  // namespace marvis::site
