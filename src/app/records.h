// The records the client's windows and workers share through TCommon.
// Strings are in the program's code page (GBK).
#pragma once

#include <cstdint>
#include <string>

namespace marvis {

// One application key of the key configuration, both still encrypted under the server key.
struct TAppKeyInfo {
  std::string AppKey;
  std::string AppSecret;
};

// The result of one rebate lookup. `num_iid` "0" marks an answer without any result.
struct TGetXmlShopInfo {
  std::string num_iid;
  std::string title;
  std::string commission;
  std::string price;
  std::string pic_url;
  std::string click_url;
};

// The logged-in user's data as the rebate site shows it.
struct TUserInfo {
  int32_t UserId = 0;
  std::string ShowName;
  std::string LevelPic;
  std::string Balance;
  std::string Withdrawn;
  std::string RecomUrl;
};

// One announcement: `ggType` "1" links to a page the user can open at `ggUrl`.
struct TGetXmlGonggao {
  std::string ggType;
  std::string ggUrl;
};

}  // namespace marvis
