#include "app/common.h"

#include <chrono>
#include <random>

#include "app/fixed_config_keys.h"
#include "app/request_signing.h"
#include "facilities/archive/zip_file.h"
#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"
#include "platform/common/profile.h"

namespace marvis {
namespace {

std::string Decrypt(std::string_view text, bool client_key) {
  try {
    TCipherKey key{};
    if (client_key)
      TClientKey().GetKey(key);
    else
      TServerKey().GetKey(key);
    return DecryptValue(text, key);
  } catch (const std::exception&) {
    return {};
  }
}

std::string ReadAll(platform::Stream& stream) {
  stream.SetPosition(0);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;)
    text.append(buffer, n);
  return text;
}

}  // namespace

TCommon::TCommon(std::string program_folder, TZipFile* archive) : archive_(archive) {
  OuterCode = "soft";
  ProgramFolder = std::move(program_folder);
  SkinPictureFolder = ProgramFolder + "skin/";
  SkinDescFolder = ProgramFolder + "skin/";
  TempFolder = ProgramFolder + "temp/";
  PicSkinFolder = ProgramFolder + "PicSkin/";
  std::error_code ec;
  if (!std::filesystem::exists(TempFolder, ec)) std::filesystem::create_directory(TempFolder, ec);
  if (!std::filesystem::exists(PicSkinFolder, ec))
    std::filesystem::create_directory(PicSkinFolder, ec);
  LoadFixedConfig();
  ReadLocalSettings();
}

TCommon::~TCommon() {
  AppKeys.clear();
  Announcements.clear();
  ClearTempFolder();
}

void TCommon::ReadLocalSettings() {
  std::error_code ec;
  const std::filesystem::path path = ProgramFolder + "Config.ini";
  if (!std::filesystem::exists(path, ec)) return;
  auto settings = platform::Profile::FromFile(path);
  EnableMsg = settings.ReadBool("Setting", "EnableMsg", false);
  FanShow = settings.ReadBool("Setting", "FanShow", false);
}

void TCommon::LoadFixedConfig() {
  platform::MemoryStream stream;
  // A failure leaves the stream empty or partial; every missing key takes its default.
  if (archive_) (void)archive_->ReadEntry("config.ini", stream);
  auto config = platform::Profile::FromText(stream.Bytes());
  const std::string section(fixed_config::kSection);
  AppName = config.ReadString(section, fixed_config::kAppName, "");
  NickName = config.ReadString(section, fixed_config::kNickName, "");
  HomePage = DecryptClientValue(config.ReadString(section, fixed_config::kHomePage, ""));
  AppkeyUrl = DecryptClientValue(config.ReadString(section, fixed_config::kAppkeyUrl, ""));
  auto plain = [&](std::string_view name) {
    for (const auto& key : fixed_config::kDeploymentKeys)
      if (key.name == name) return config.ReadString(section, name, key.fallback);
    return std::string();
  };
  GatewayBase = plain("GatewayBase");
  MarketDomain = plain("MarketDomain");
  MallDomain = plain("MallDomain");
  FrontPageHost = plain("FrontPageHost");
  SinaShareBase = plain("SinaShareBase");
  QQShareBase = plain("QQShareBase");
  ProductSite = plain("ProductSite");
  DownloadPage = plain("DownloadPage");
}

std::string TCommon::DecryptClientValue(std::string_view text) const {
  return Decrypt(text, true);
}

std::string TCommon::DecryptServerValue(std::string_view text) const {
  return Decrypt(text, false);
}

TGetXmlShopInfo TCommon::CurrentItem() const {
  std::lock_guard lock(item_mutex_);
  return current_item_;
}

void TCommon::SetCurrentItem(const TGetXmlShopInfo& item) {
  std::lock_guard lock(item_mutex_);
  current_item_ = item;
}

void TCommon::UpdateCurrentItem(const std::function<void(TGetXmlShopInfo&)>& change) {
  std::lock_guard lock(item_mutex_);
  change(current_item_);
}

void TCommon::LoadAppKeys(platform::Stream& stream) {
  gui_thread_.Assert("LoadAppKeys");
  try {
    auto config = platform::Profile::FromText(ReadAll(stream));
    const std::string section(fixed_config::kSection);
    AppCount = std::clamp(config.ReadInteger(section, "AppCount", 0), 0, kMaxAppCount);
    KeyWord = config.ReadString(section, "KeyWord", "");
    ShopFan = static_cast<float>(config.ReadDecimal(section, "Shop_Fan", 0.75));
    MyPid = config.ReadString(section, "MyPid", "mm_47109365_0_0");
    for (int32_t n = 1; n <= AppCount; ++n) {
      auto key = std::make_unique<TAppKeyInfo>();
      key->AppKey = config.ReadString(section, "App_Key" + std::to_string(n), "");
      key->AppSecret = config.ReadString(section, "App_Secre" + std::to_string(n), "");
      AppKeys.push_back(std::move(key));
    }
  } catch (const std::exception&) {
    // What was read up to the failure stays.
  }
}

void TCommon::PickAppKey() {
  gui_thread_.Assert("PickAppKey");
  // A fresh Mersenne Twister seeded from the clock (and a counter, so two picks in the same
  // clock tick differ), drawing uniformly from 0 to AppCount - 1.
  auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937_64 generator(ticks ^ (++picks_ * 0x9E3779B97F4A7C15ull));
  int32_t index = 0;
  if (AppCount > 0) index = std::uniform_int_distribution<int32_t>(0, AppCount - 1)(generator);
  if (index < static_cast<int32_t>(AppKeys.size())) {
    CurAppKey = AppKeys[static_cast<size_t>(index)]->AppKey;
    CurAppSecret = AppKeys[static_cast<size_t>(index)]->AppSecret;
  }
}

void TCommon::ClearTempFolder() {
  gui_thread_.Assert("ClearTempFolder");
  std::error_code ec;
  std::filesystem::directory_iterator it(TempFolder, ec);
  if (ec) return;  // an enumeration that fails deletes nothing
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code entry_ec;
    if (it->is_directory(entry_ec)) continue;       // folders stay
    std::filesystem::remove(it->path(), entry_ec);  // files in use stay too
  }
}

std::string TCommon::SignParams(const std::vector<std::string>& params) const {
  gui_thread_.Assert("SignParams");
  return Signature(params, DecryptServerValue(CurAppSecret));
}

std::string TCommon::BuildApiUrl(const std::vector<std::string>& params) const {
  gui_thread_.Assert("BuildApiUrl");
  return ApiUrl(GatewayBase, params);
}

std::string TCommon::BuildConvertRequest(std::string_view item_id, std::optional<std::tm> now) {
  gui_thread_.Assert("BuildConvertRequest");
  PickAppKey();
  std::tm local{};
  if (now) {
    local = *now;
  } else {
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &local);
  }
  std::vector<std::string> params =
      ConvertRequestParams(DecryptServerValue(CurAppKey), DecryptClientValue(NickName), item_id,
                           RequestTimestamp(local), OuterCode);
  params[6] = "&sign=" + SignParams(params);
  return BuildApiUrl(params);
}

}  // namespace marvis
