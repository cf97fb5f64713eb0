#include "skin/skin_manager.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/common/profile.h"
#include "skin/control.h"

namespace marvis {

TSkinMng::TSkinMng(platform::Desktop& desktop, TMyVclCommon& vcl,
                   std::filesystem::path program_folder,
                   std::function<platform::WindowHandle()> main_surface_handle)
    : desktop_(desktop),
      vcl_(vcl),
      config_path_(program_folder / "Config.ini"),
      list_path_(program_folder / "PicSkin" / "skin.dat"),
      main_surface_handle_(std::move(main_surface_handle)) {
  LoadSkinList();
  LoadSkinConfig();
}

void TSkinMng::LoadSkinList() {
  std::ifstream in(list_path_, std::ios::binary);
  if (!in) return;
  std::ostringstream content;
  content << in.rdbuf();
  const std::string bytes = content.str();
  for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    const auto* r = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    TSkinRecord record;
    record.Number =
        static_cast<int32_t>(r[0] | r[1] << 8 | r[2] << 16 | static_cast<uint32_t>(r[3]) << 24);
    record.Name.assign(reinterpret_cast<const char*>(r + 5), r[4]);
    history_.push_back(std::move(record));
  }
}

void TSkinMng::SaveSkinList() {
  std::string bytes;
  for (const TSkinRecord& record : history_) {
    std::string r(kRecordSize, '\0');
    auto n = static_cast<uint32_t>(record.Number);
    r[0] = static_cast<char>(n), r[1] = static_cast<char>(n >> 8),
    r[2] = static_cast<char>(n >> 16), r[3] = static_cast<char>(n >> 24);
    r[4] = static_cast<char>(record.Name.size());
    std::copy(record.Name.begin(), record.Name.end(), r.begin() + 5);
    bytes += r;
  }
  // Written beside the list and renamed over it: the history is never left half written.
  std::filesystem::path temp = list_path_;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return;
  }
  std::error_code ec;
  std::filesystem::rename(temp, list_path_, ec);
}

void TSkinMng::AddSkinPic(const std::string& name) {
  int32_t number = history_.empty() ? 2 : history_.back().Number + 1;
  history_.push_back({number, name.substr(0, 255)});
  SaveSkinList();
}

void TSkinMng::LoadSkinConfig() {
  std::error_code ec;
  if (!std::filesystem::exists(config_path_, ec)) return;
  auto config = platform::Profile::FromFile(config_path_);
  vcl_.SkinType = static_cast<uint8_t>(config.ReadInteger("SkinConfig", "SkinType", 1));
  vcl_.SkinPic = config.ReadString("SkinConfig", "SkinPic", "");
  vcl_.SkinColor = config.ReadInteger("SkinConfig", "SkinColor", 0);
}

void TSkinMng::SaveSkinConfig() {
  std::error_code ec;
  if (!std::filesystem::exists(config_path_, ec)) return;
  auto config = platform::Profile::FromFile(config_path_);
  config.WriteInteger("SkinConfig", "SkinType", vcl_.SkinType);
  if (vcl_.SkinType == 1) config.WriteInteger("SkinConfig", "SkinColor", vcl_.SkinColor);
  if (vcl_.SkinType == 2) config.WriteString("SkinConfig", "SkinPic", vcl_.SkinPic);
  try {
    config.Save(config_path_);
  } catch (const platform::ProfileError&) {
    // The choice still shows; it is saved again by the next window that repaints.
  }
}

void TSkinMng::NotifySkinChanged() {
  for (platform::WindowHandle handle : windows_)
    desktop_.Send(handle, WM_SKIN_CHANGED, 0, 0);
  platform::WindowHandle main = main_surface_handle_ ? main_surface_handle_() : platform::kNoWindow;
  if (main != platform::kNoWindow &&
      std::find(windows_.begin(), windows_.end(), main) == windows_.end())
    desktop_.Send(main, WM_SKIN_CHANGED, 0, 0);
}

}  // namespace marvis
