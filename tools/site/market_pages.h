// The demo marketplace: its front page, item pages of the marketplace and of the mall, and the
// affiliate entry link. Its addresses carry the market names of the data, so that the client's
// item recognition works on them as on the real marketplace.
#pragma once

#include <string>
#include <string_view>

#include "site/exchange.h"

namespace marvis::site {

// home + "/s.click.<domain>/t?e=<id>&pid=<pid>": where the affiliate's link enters.
std::string EntryLink(const SiteContext& context, std::string_view item_id);
// Where the entry link leads: the marketplace's item page, carrying the PID.
std::string TrackedItemLink(const SiteContext& context, std::string_view item_id,
                            std::string_view pid);
// The item's page without the PID (marketplace or mall).
std::string ItemLink(const SiteContext& context, const SiteItem& item);
// home + "/pic/<id>.jpg"; the client asks for that address followed by "_b.jpg".
std::string PictureLink(const SiteContext& context, std::string_view item_id);

// Rebate shown for an item, in yuan with two decimals; empty without commission.
std::string RebateAmount(const SiteContext& context, const SiteItem& item);

std::string MarketFrontPage(const SiteContext& context);
std::string MarketItemPage(const SiteContext& context, const SiteItem& item);

}  // namespace marvis::site
