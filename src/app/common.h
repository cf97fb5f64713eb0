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

namespace marvis {

class TZipFile;

// A key configuration announces a handful of application keys. An "AppCount" from the network
// is bounded so that a damaged or hostile file cannot make the client allocate millions of
// records or spend seconds reading them; 1000 is far above any real configuration.
inline constexpr int32_t kMaxAppCount = 1000;

class TCommon {
 public:
  // `program_folder` ends with a separator. `archive` is the data archive reader the start-up
  // form opened over "st.dat" (may be null: no fixed configuration).
  TCommon(std::string program_folder, TZipFile* archive);
  ~TCommon();  // frees the records and empties the temporary folder
  TCommon(const TCommon&) = delete;
  TCommon& operator=(const TCommon&) = delete;

  // Fields, in the order the system declares them.
  std::vector<std::unique_ptr<TAppKeyInfo>> AppKeys;
  int32_t AppCount = 0;
  std::string ProgramFolder;
  std::string SkinPictureFolder;
  std::string SkinDescFolder;
  std::string TempFolder;
  std::string PicSkinFolder;
  std::string CurAppKey;     // still encrypted under the server key
  std::string CurAppSecret;  // still encrypted under the server key
  std::string NickName;      // held encrypted under the client key, as stored
  std::string AppName;
  std::string AppkeyUrl;
  std::string HomePage;
  std::string KeyWord;
  std::string OuterCode;
  std::string MyPid;
  float ShopFan = 0;
  TUserInfo UserInfo;
  std::string UserName;
  std::string UserPass;
  std::vector<std::unique_ptr<TGetXmlGonggao>> Announcements;
  std::atomic<platform::WindowHandle> MainWindowHandle{platform::kNoWindow};
  std::atomic<platform::WindowHandle> MainSurfaceHandle{platform::kNoWindow};
  bool EnableMsg = false;
  bool FanShow = false;

  // The addresses a deployment chooses (plain keys of the fixed configuration).
  std::string GatewayBase;
  std::string MarketDomain;
  std::string MallDomain;
  std::string FrontPageHost;
  std::string SinaShareBase;
  std::string QQShareBase;
  std::string ProductSite;
  std::string DownloadPage;

  // The result of the last rebate lookup. Two lookups can overlap, so readers take a copy and
  // writers change it under a lock.
  TGetXmlShopInfo CurrentItem() const;
  void SetCurrentItem(const TGetXmlShopInfo& item);
  void UpdateCurrentItem(const std::function<void(TGetXmlShopInfo&)>& change);

  void LoadFixedConfig();
  std::string DecryptClientValue(std::string_view text) const;
  std::string DecryptServerValue(std::string_view text) const;

  // Parses the key configuration from the stream's start and appends its keys.
  void LoadAppKeys(platform::Stream& stream);
  // Chooses the key of the next request: a uniform draw among the announced ones.
  void PickAppKey();
  // Deletes every file of the temporary folder; folders and files in use stay.
  void ClearTempFolder();

  // Request signing with the current key: the secret is decrypted for the digest.
  std::string SignParams(const std::vector<std::string>& params) const;
  std::string BuildApiUrl(const std::vector<std::string>& params) const;
  // Picks a key, builds and signs the lookup request for the item. `now` defaults to the clock.
  std::string BuildConvertRequest(std::string_view item_id,
                                  std::optional<std::tm> now = std::nullopt);

 private:
  void ReadLocalSettings();

  TZipFile* archive_;
  mutable std::mutex item_mutex_;
  TGetXmlShopInfo current_item_;
  uint64_t picks_ = 0;
};

}  // namespace marvis
