// Sharing the item on show to a microblog: the service's share page opens in the user's
// browser, filled with the item's title, its link on the rebate site and its picture. Nothing
// happens before a first lookup.
#pragma once

#include "app/common.h"
#include "app/site_addresses.h"
#include "platform/api/desktop.h"

namespace marvis {

void ShareItem(platform::Desktop& desktop, const TCommon& common, TShareService service);

}  // namespace marvis
