// TCommon: the one object through which the client's windows and workers share folders,
// configuration and state. The start-up form creates it before anything that needs
// configuration and frees it at the very end.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records.h"
#include "platform/api/types.h"
#include "platform/common/stream.h"
#include "platform/common/thread_affinity.h"

namespace marvis {

class TZipFile;

// A key configuration announces a handful of application keys. An "AppCount" from the network
// is bounded so that a damaged or hostile file cannot make the client allocate millions of
// records or spend seconds reading them; 1000 is far above any real configuration.
inline constexpr int32_t kMaxAppCount = 1000;

// Threads. TCommon is created, used and freed on the GUI thread, with three exceptions, each
// ordered by a hand-over rather than a lock:
//   - values fixed at creation (the folders, the fixed configuration) may be read by any thread;
//   - a worker writes its result fields (UserInfo, UserName and UserPass by the account worker,
//     Announcements by the announcement fetcher) and then Sends its message: the GUI thread
//     reads them in the handler, while the worker waits, and no other worker writes them then;
//   - MainWindowHandle and MainSurfaceHandle are atomic, written by the GUI thread and read by
//     workers to address their messages, and CurrentItem, which overlapping lookups write, is
//     behind a lock.
// Everything else is the GUI thread's alone; its operations check that in debug builds.
class TCommon {
 public:
  // `program_folder` ends with a separator. `archive` is the data archive reader the start-up
  // form opened over "st.dat" (may be null: no fixed configuration). The calling thread is the
  // GUI thread.
  TCommon(std::string program_folder, TZipFile* archive);
  ~TCommon();  // frees the records and empties the temporary folder
  TCommon(const TCommon&) = delete;
  TCommon& operator=(const TCommon&) = delete;

  // Fields, in the order the system declares them, with who writes and reads them.

  // Written by LoadAppKeys, read by PickAppKey: GUI thread.
  std::vector<std::unique_ptr<TAppKeyInfo>> AppKeys;
  int32_t AppCount = 0;
  // Set at creation, then read-only: any thread.
  std::string ProgramFolder;
  std::string SkinPictureFolder;
  std::string SkinDescFolder;
  std::string TempFolder;
  std::string PicSkinFolder;
  // Written by PickAppKey, read by request signing: GUI thread. Still encrypted under the
  // server key.
  std::string CurAppKey;
  std::string CurAppSecret;
  // Fixed configuration, set at creation, then read-only: any thread.
  std::string NickName;  // held encrypted under the client key, as stored
  std::string AppName;
  std::string AppkeyUrl;
  std::string HomePage;
  // Written by LoadAppKeys, read by the main window and the lookups it starts: GUI thread.
  std::string KeyWord;
  // Written at creation and at login, read by request building: GUI thread.
  std::string OuterCode;
  // Written by LoadAppKeys: GUI thread.
  std::string MyPid;
  float ShopFan = 0;
  // Written by the account worker before it sends its answer; read by the GUI thread after.
  TUserInfo UserInfo;
  std::string UserName;
  std::string UserPass;
  // Appended by the announcement fetcher before it sends its message; read by the GUI thread in
  // the handler.
  std::vector<std::unique_ptr<TGetXmlGonggao>> Announcements;
  // Written by the main window (GUI thread), read by workers to address their messages.
  std::atomic<platform::WindowHandle> MainWindowHandle{platform::kNoWindow};
  std::atomic<platform::WindowHandle> MainSurfaceHandle{platform::kNoWindow};
  // Written at creation and by the settings window, read by the main window: GUI thread.
  bool EnableMsg = false;
  bool FanShow = false;

  // The addresses a deployment chooses (plain keys of the fixed configuration), set at
  // creation, then read-only: any thread.
  std::string GatewayBase;
  std::string MarketDomain;
  std::string MallDomain;
  std::string FrontPageHost;
  std::string SinaShareBase;
  std::string QQShareBase;
  std::string ProductSite;
  std::string DownloadPage;

  // The result of the last rebate lookup, any thread: two lookups can overlap, so readers take
  // a copy and writers change it under a lock.
  TGetXmlShopInfo CurrentItem() const;
  void SetCurrentItem(const TGetXmlShopInfo& item);
  void UpdateCurrentItem(const std::function<void(TGetXmlShopInfo&)>& change);

  // Numbers the rebate lookups: GUI thread takes the next when it starts one; any thread asks
  // which is the newest, so an overtaken lookup leaves the current item to the newer one.
  uint64_t NextLookup() { return ++latest_lookup_; }
  uint64_t LatestLookup() const { return latest_lookup_.load(); }

  // GUI thread, at creation.
  void LoadFixedConfig();
  // Stateless: any thread.
  std::string DecryptClientValue(std::string_view text) const;
  std::string DecryptServerValue(std::string_view text) const;

  // GUI thread: parses the key configuration from the stream's start and appends its keys.
  void LoadAppKeys(platform::Stream& stream);
  // GUI thread: chooses the key of the next request, a uniform draw among the announced ones.
  void PickAppKey();
  // GUI thread: deletes every file of the temporary folder; folders and files in use stay.
  void ClearTempFolder();

  // GUI thread: request signing with the current key (the secret is decrypted for the digest).
  std::string SignParams(const std::vector<std::string>& params) const;
  std::string BuildApiUrl(const std::vector<std::string>& params) const;
  // GUI thread: picks a key, builds and signs the lookup request for the item. `now` defaults
  // to the clock.
  std::string BuildConvertRequest(std::string_view item_id,
                                  std::optional<std::tm> now = std::nullopt);

 private:
  void ReadLocalSettings();

  platform::ThreadAffinity gui_thread_;
  TZipFile* archive_;
  mutable std::mutex item_mutex_;
  TGetXmlShopInfo current_item_;
  std::atomic<uint64_t> latest_lookup_{0};
  uint64_t picks_ = 0;
};

}  // namespace marvis
