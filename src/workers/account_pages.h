// Reading the account values out of the rebate site's user-centre pages. The site has no
// programmatic interface: the values stand between fixed markers, and the cuts below are what
// the site's pages are laid out for. Pages are in the program's code page (GBK).
#pragma once

#include <string>
#include <string_view>

#include "app/records.h"

namespace marvis {

// The part of `page` that begins at 1-based byte `start` and is `count` bytes long, shortened
// at the page's end; empty when count <= 0 or start lies beyond the end.
std::string CutPage(std::string_view page, long start, long count);
// 1-based position of the first occurrence of `marker`, 0 when absent.
long PagePos(std::string_view page, std::string_view marker);

// "/user/center.php": ShowName, LevelPic, Balance, Withdrawn.
void ReadUserCenterPage(std::string_view page, TUserInfo& info);
// "/user/tuiguang_url.php": RecomUrl and UserId.
void ReadRecomUrlPage(std::string_view page, TUserInfo& info);

}  // namespace marvis
