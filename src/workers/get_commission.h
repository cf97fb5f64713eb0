// TGetCommission: one rebate lookup. Fetches the signed request address (the gateway answers
// with XML), reads the answer's items into the shared services object's CurrentItem and tells
// the main window with WM_COMMISSION_READY, sent and waited for, in every case. It frees
// itself.
#pragma once

#include <cstdint>
#include <string>

#include "app/common.h"
#include "platform/api/desktop.h"
#include "platform/common/worker_thread.h"
#include "platform/common/xml_document.h"

namespace marvis {

// "对不起，该商品没有返现信息": the title of an answer without any item.
inline constexpr std::string_view kNoRebateTitle =
    "\xB6\xD4\xB2\xBB\xC6\xF0\xA3\xAC\xB8\xC3\xC9\xCC\xC6\xB7\xC3\xBB\xD3\xD0\xB7\xB5\xCF\xD6"
    "\xD0\xC5\xCF\xA2";

// A lookup that waits longer than this for the gateway shows nothing new: the user has moved on.
inline constexpr long kLookupTimeoutMs = 10000;

// What an answer document does to the current item: an empty root sets the no-rebate values
// (keeping the picture and click addresses); each "taobaoke_item" under "taobaoke_items" under
// the root fills a record that is not cleared between items (so the last item wins and a field
// it lacks keeps an earlier item's value) and becomes the current item; anything else leaves
// it unchanged. Texts are converted to the program's code page.
void ApplyAnswer(const platform::XmlNode& root, TCommon& common);

class TGetCommission final : public platform::WorkerThread {
 public:
  // `sequence` is this lookup's number from TCommon::NextLookup(): a lookup that a newer one
  // has overtaken leaves the current item alone (see Execute).
  TGetCommission(platform::Desktop& desktop, TCommon& common, std::string url, uint64_t sequence);

 protected:
  void Execute() override;

 private:
  platform::Desktop& desktop_;
  TCommon& common_;
  const std::string url_;
  const uint64_t sequence_;
};

}  // namespace marvis
