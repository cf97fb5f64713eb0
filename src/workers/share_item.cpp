/*
 * Builds the share address for the chosen service and opens it in the browser, doing nothing when
 * ShareItemUrl yields an empty address, as before any lookup.
 */
#include "workers/share_item.h"

namespace marvis {

void ShareItem(platform::Desktop& desktop, const TCommon& common, TShareService service) {
  const std::string address = ShareItemUrl(common, service);
  if (!address.empty()) desktop.ShellOpen(address);
}

}  // namespace marvis
