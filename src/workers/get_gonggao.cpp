/*
 * Reads the announcement feed from the site's home address and appends up to two records to the
 * shared list. Execute loads the XML with only a stop check (no time limit is set), passes any
 * root to ReadFeed, then always sends WM_GONGGAO_READY. ReadFeed walks the root's children and
 * fills one record per item.
 */
#include "workers/get_gonggao.h"

#include "platform/api/messages.h"
#include "platform/common/codepage.h"

namespace marvis {

void ReadFeed(const platform::XmlNode& root,
              std::vector<std::unique_ptr<TGetXmlGonggao>>& announcements) {
  for (const platform::XmlNode& item : root.Children()) {
    if (!item.IsElement() || item.Name() != "ggItem") continue;
    if (!item.Complete()) return;  // the feed breaks off here
    auto record = std::make_unique<TGetXmlGonggao>();
    for (const platform::XmlNode& field : item.Children()) {
      if (!field.IsElement()) continue;
      if (field.Name() == "type") record->ggType = platform::Utf8ToGbk(field.Text());
      if (field.Name() == "Url") record->ggUrl = platform::Utf8ToGbk(field.Text());
    }
    // Items past the second are still built and their completeness checked, so a broken later item
    // still ends the walk; they are only dropped.
    if (announcements.size() < kMaxAnnouncements) announcements.push_back(std::move(record));
  }
}

TGetGongGaoThread::TGetGongGaoThread(platform::Desktop& desktop, TCommon& common)
    : WorkerThread(true), desktop_(desktop), common_(common), address_(FeedAddress(common)) {}

std::string TGetGongGaoThread::FeedAddress(const TCommon& common) {
  return common.HomePage + "/softconfig/SysMsg/gg.xml";
}

void TGetGongGaoThread::Execute() {
  platform::XmlLoadLimits limits;
  limits.cancelled = [this] { return StopRequested(); };
  const platform::XmlDocument feed = platform::LoadXmlFromUrl(address_, limits);
  // Written before the message: the main window reads the list while this thread waits.
  if (feed.Root()) ReadFeed(*feed.Root(), common_.Announcements);
  desktop_.Send(common_.MainWindowHandle, WM_GONGGAO_READY, 0, 0);
}

}  // namespace marvis
