/*
 * Turns a rebate gateway answer into the shared current item, and runs one lookup on a worker
 * thread. Execute loads the XML from the signed address under a time limit and a stop check. It
 * applies the answer through ApplyAnswer only when no newer lookup has started and the document
 * loaded whole, then always sends WM_COMMISSION_READY. ApplyAnswer reaches each record member
 * through Field, which maps an element name to a member.
 */
#include "workers/get_commission.h"

#include "platform/api/messages.h"
#include "platform/common/codepage.h"

namespace marvis {
namespace {

// Any name outside these six gives null, so unknown elements of an item are skipped.
std::string* Field(TGetXmlShopInfo& item, const std::string& name) {
  if (name == "click_url") return &item.click_url;
  if (name == "commission") return &item.commission;
  if (name == "num_iid") return &item.num_iid;
  if (name == "title") return &item.title;
  if (name == "pic_url") return &item.pic_url;
  if (name == "price") return &item.price;
  return nullptr;
}

}  // namespace

void ApplyAnswer(const platform::XmlNode& root, TCommon& common) {
  if (root.Children().empty()) {
    // The item is changed in place rather than replaced, so pic_url and click_url keep the
    // previous item's values.
    common.UpdateCurrentItem([](TGetXmlShopInfo& item) {
      item.num_iid = "0";
      item.title = std::string(kNoRebateTitle);
      item.commission = "00.00";
      item.price = "00.00";
    });
    return;
  }
  TGetXmlShopInfo local;
  for (const platform::XmlNode& items : root.Children()) {
    if (!items.IsElement() || items.Name() != "taobaoke_items") continue;
    for (const platform::XmlNode& item : items.Children()) {
      if (!item.IsElement() || item.Name() != "taobaoke_item") continue;
      for (const platform::XmlNode& field : item.Children())
        if (std::string* target = field.IsElement() ? Field(local, field.Name()) : nullptr)
          *target = platform::Utf8ToGbk(field.Text());
      common.SetCurrentItem(local);
    }
  }
}

TGetCommission::TGetCommission(platform::Desktop& desktop, TCommon& common, std::string url,
                               uint64_t sequence)
    : WorkerThread(true),
      desktop_(desktop),
      common_(common),
      url_(std::move(url)),
      sequence_(sequence) {}

void TGetCommission::Execute() {
  platform::XmlLoadLimits limits;
  limits.total_timeout_ms = kLookupTimeoutMs;
  limits.cancelled = [this] { return StopRequested(); };
  const platform::XmlDocument answer = platform::LoadXmlFromUrl(url_, limits);
  // When a newer lookup has started meanwhile, its answer is the one the user waits for, and
  // this one must not overwrite it (it may come later, from a slower request).
  const bool overtaken = sequence_ != common_.LatestLookup();
  // An incomplete or rootless document leaves the item untouched, yet the window is still told.
  if (!overtaken && answer.Complete() && answer.Root()) ApplyAnswer(*answer.Root(), common_);
  desktop_.Send(common_.MainWindowHandle, WM_COMMISSION_READY, 0, 0);
}

}  // namespace marvis
