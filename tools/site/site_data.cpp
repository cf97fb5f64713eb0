/*
 * Turns the JSON text of the site data into a SiteData, checking each field's type as it goes. On
 * a wrong or missing field it throws SiteDataError naming the key. Small readers apply the
 * defaults and type rules. ReadUser and ReadItem use them to build users and items, and
 * ParseSiteData walks the top-level object. LoadSiteData reads a file whole and prefixes any error
 * with the file's path. The Find methods scan their list in order and return the first match, or
 * null.
 */
#include "site/site_data.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace marvis::site {
namespace {

using nlohmann::json;

// A text field; numbers are taken as their decimal text so that ids and amounts may be written
// either way in the file.
std::string Text(const json& object, const char* key, std::string fallback = {}) {
  // An absent or null key gives the fallback, but an empty string in the file stays empty. A
  // number is written with dump, so 12 gives "12" and 1.5 gives "1.5". Booleans, arrays and
  // objects are refused.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  throw SiteDataError(std::string("\"") + key + "\" must be a text or a number");
}

std::string RequiredText(const json& object, const char* key, const char* where) {
  // An empty string counts as missing here, as does null.
  std::string value = Text(object, key);
  if (value.empty()) throw SiteDataError(std::string(where) + " needs \"" + key + "\"");
  return value;
}

// Unlike Text, null is refused here because it is present but not an integer. 1.0 is refused too,
// since it is stored as a floating-point number.
int Integer(const json& object, const char* key, int fallback, const char* where) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_number_integer())
    throw SiteDataError(std::string(where) + ": \"" + key + "\" must be an integer");
  return it->get<int>();
}

// A missing list reads as the static empty array, so callers loop over it without a check. Every
// entry is checked to be an object before any entry is read.
const json& List(const json& object, const char* key) {
  static const json kEmpty = json::array();
  auto it = object.find(key);
  if (it == object.end()) return kEmpty;
  if (!it->is_array()) throw SiteDataError(std::string("\"") + key + "\" must be a list");
  for (const json& entry : *it)
    if (!entry.is_object())
      throw SiteDataError(std::string("every entry of \"") + key + "\" must be an object");
  return *it;
}

SiteUser ReadUser(const json& entry) {
  SiteUser user;
  // A missing id becomes 0, which the positive check then refuses, so every user read here has an
  // id above zero.
  user.id = Integer(entry, "id", 0, "a user");
  if (user.id <= 0) throw SiteDataError("every user needs a positive \"id\"");
  user.name = RequiredText(entry, "name", "a user");
  user.password = Text(entry, "password");
  // show_name falls back to the name, and balance and withdrawn to "0.00". Each order needs an
  // item, and each withdrawal needs an amount.
  user.show_name = Text(entry, "show_name", user.name);
  user.level = Integer(entry, "level", 1, "a user");
  if (user.level < 1 || user.level > 3) throw SiteDataError("a user's \"level\" is 1, 2 or 3");
  user.balance = Text(entry, "balance", "0.00");
  user.withdrawn = Text(entry, "withdrawn", "0.00");
  for (const json& order : List(entry, "orders"))
    user.orders.push_back(
        {RequiredText(order, "item", "an order"), Text(order, "date"), Text(order, "state")});
  for (const json& withdrawal : List(entry, "withdrawals"))
    user.withdrawals.push_back({Text(withdrawal, "date"),
                                RequiredText(withdrawal, "amount", "a withdrawal"),
                                Text(withdrawal, "state")});
  return user;
}

SiteItem ReadItem(const json& entry) {
  SiteItem item;
  item.id = RequiredText(entry, "id", "an item");
  item.title = RequiredText(entry, "title", "an item");
  item.price = RequiredText(entry, "price", "an item");
  item.commission = Text(entry, "commission");
  auto mall = entry.find("mall");
  // Only a boolean true sets mall. Any other value, including the string "true", counts as false
  // rather than as an error.
  item.mall = mall != entry.end() && mall->is_boolean() && mall->get<bool>();
  return item;
}

}  // namespace

// Compares bytes exactly, case included. With duplicate names, the first user in the file wins,
// and the same holds for the id, item and key lookups below.
const SiteUser* SiteData::FindUser(std::string_view name) const {
  for (const SiteUser& user : users)
    if (user.name == name) return &user;
  return nullptr;
}

const SiteUser* SiteData::FindUserById(int id) const {
  for (const SiteUser& user : users)
    if (user.id == id) return &user;
  return nullptr;
}

const SiteItem* SiteData::FindItem(std::string_view id) const {
  for (const SiteItem& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

const SiteApp* SiteData::FindApp(std::string_view key) const {
  for (const SiteApp& app : apps)
    if (app.key == key) return &app;
  return nullptr;
}

// Only parse errors are translated here. Type errors come from the readers already as
// SiteDataError.
SiteData ParseSiteData(std::string_view text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& error) {
    throw SiteDataError(std::string("not valid JSON: ") + error.what());
  }
  if (!root.is_object()) throw SiteDataError("the data must be a JSON object");

  SiteData data;
  // Absent keys get defaults: product, pid and shop_fan take fixed texts, and the others stay
  // empty.
  data.product = Text(root, "product", "marvis");
  data.nick = Text(root, "nick");
  if (auto version = root.find("version"); version != root.end()) {
    if (!version->is_object()) throw SiteDataError("\"version\" must be an object");
    data.version_text = Text(*version, "text");
    data.version_date = Text(*version, "date");
  }
  data.pid = Text(root, "pid", "mm_47109365_0_0");
  data.shop_fan = Text(root, "shop_fan", "0.75");
  data.keyword = Text(root, "keyword");
  // Each market name is overridden on its own. {"market":{"domain":"x.test"}} keeps mall_domain at
  // "demo-mall.test".
  if (auto market = root.find("market"); market != root.end()) {
    if (!market->is_object()) throw SiteDataError("\"market\" must be an object");
    data.market.domain = Text(*market, "domain", data.market.domain);
    data.market.mall_domain = Text(*market, "mall_domain", data.market.mall_domain);
    data.market.front_host = Text(*market, "front_host", data.market.front_host);
  }
  // The lists are read in this order, so when several are wrong, the first error reported is the
  // one from the earliest list.
  for (const json& entry : List(root, "apps"))
    data.apps.push_back({RequiredText(entry, "key", "an app"), Text(entry, "secret")});
  for (const json& entry : List(root, "users"))
    data.users.push_back(ReadUser(entry));
  for (const json& entry : List(root, "items"))
    data.items.push_back(ReadItem(entry));
  for (const json& entry : List(root, "announcements"))
    data.announcements.push_back({Text(entry, "type"),
                                  RequiredText(entry, "path", "an announcement"),
                                  Text(entry, "title"), Text(entry, "text")});
  return data;
}

SiteData LoadSiteData(const std::filesystem::path& path) {
  // The file is read in binary mode, so its bytes reach the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SiteDataError("cannot read \"" + path.string() + "\"");
  std::ostringstream content;
  content << in.rdbuf();
  try {
    return ParseSiteData(content.str());
  } catch (const SiteDataError& error) {
    throw SiteDataError("\"" + path.string() + "\": " + error.what());
  }
}

}  // namespace marvis::site
