// TGetGongGaoThread: reads the rebate site's announcement feed once after the login, keeps its
// first two announcements in the shared services object and tells the main window with
// WM_GONGGAO_READY, sent and waited for, whatever it read. It frees itself.
#pragma once

#include <string>

#include "app/common.h"
#include "platform/api/desktop.h"
#include "platform/common/worker_thread.h"
#include "platform/common/xml_document.h"

namespace marvis {

// At most this many announcements are kept.
inline constexpr size_t kMaxAnnouncements = 2;

// The feed's "ggItem" children of the document element, in order, into the list while it holds
// fewer than two: "type" and "Url" (exact names; the last of each wins) as GBK text. The walk
// stops at an item the feed's syntax error cut short; what came before stays.
void ReadFeed(const platform::XmlNode& root,
              std::vector<std::unique_ptr<TGetXmlGonggao>>& announcements);

class TGetGongGaoThread final : public platform::WorkerThread {
 public:
  TGetGongGaoThread(platform::Desktop& desktop, TCommon& common);

  // HomePage + "/softconfig/SysMsg/gg.xml".
  static std::string FeedAddress(const TCommon& common);

 protected:
  void Execute() override;

 private:
  platform::Desktop& desktop_;
  TCommon& common_;
  const std::string address_;
};

}  // namespace marvis
