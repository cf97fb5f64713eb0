#include "skin/skin_manager.h"

#include <algorithm>
#include <fstream>

#include "platform/common/files.h"
#include "platform/common/profile.h"
#include "skin/control.h"

namespace marvis {

namespace {

// A name that stays inside the folder. Names are GBK, where a backslash byte may be the second
// half of a double-byte character: that is part of the character, not a separator.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
      const auto trail = static_cast<unsigned char>(name[i + 1]);
      if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
        ++i;
        continue;
      }
    }
    if (c == 0 || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace

TSkinMng::TSkinMng(platform::Desktop& desktop, TMyVclCommon& vcl,
                   std::filesystem::path program_folder,
                   std::function<platform::WindowHandle()> main_surface_handle)
    : desktop_(desktop),
      vcl_(vcl),
      config_path_(program_folder / "Config.ini"),
      picture_folder_(program_folder / "PicSkin"),
      list_path_(picture_folder_ / "skin.dat"),
      main_surface_handle_(std::move(main_surface_handle)) {
  LoadSkinList();
  LoadSkinConfig();
}

void TSkinMng::LoadSkinList() {
  std::error_code ec;
  const auto status = std::filesystem::status(list_path_, ec);
  if (status.type() == std::filesystem::file_type::not_found) return;
  // Anything else that cannot be read as a file (a folder, a pipe that would never end, a file
  // this user may not read) is no history, and is not replaced by the next AddSkinPic either.
  std::ifstream in;
  if (status.type() == std::filesystem::file_type::regular)
    in.open(list_path_, std::ios::binary | std::ios::ate);
  if (!in.is_open() || !in) {
    list_unreadable_ = true;
    return;
  }
  const std::streamoff length = in.tellg();
  const size_t count = length > 0 ? static_cast<size_t>(length) / kRecordSize : 0;
  const size_t kept = std::min(count, kMaxRecords);
  std::string bytes(kept * kRecordSize, '\0');
  in.seekg(static_cast<std::streamoff>((count - kept) * kRecordSize));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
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
  bytes.reserve(history_.size() * kRecordSize);
  for (const TSkinRecord& record : history_) {
    std::string r(kRecordSize, '\0');
    auto n = static_cast<uint32_t>(record.Number);
    r[0] = static_cast<char>(n), r[1] = static_cast<char>(n >> 8),
    r[2] = static_cast<char>(n >> 16), r[3] = static_cast<char>(n >> 24);
    const size_t length = std::min<size_t>(record.Name.size(), 255);
    r[4] = static_cast<char>(length);
    std::copy_n(record.Name.begin(), length, r.begin() + 5);
    bytes += r;
  }
  // Replaced only once the new content is whole: a write that fails part way leaves the old
  // history as it was.
  if (auto error = platform::ReplaceFileContents(list_path_, bytes))
    throw SkinError("cannot write \"" + list_path_.string() + "\": " + *error);
}

void TSkinMng::AddSkinPic(const std::string& name) {
  if (list_unreadable_)
    throw SkinError("\"" + list_path_.string() + "\" could not be read and is left as it is");
  // Unsigned, so that a damaged last number (2147483647) wraps rather than overflows.
  const auto number = static_cast<int32_t>(
      history_.empty() ? 2u : static_cast<uint32_t>(history_.back().Number) + 1u);
  history_.push_back({number, name.substr(0, 255)});
  try {
    SaveSkinList();
  } catch (const SkinError&) {
    history_.pop_back();
    throw;
  }
}

std::optional<std::filesystem::path> TSkinMng::PicturePath(const TSkinRecord& record) const {
  if (!IsPlainFileName(record.Name)) return std::nullopt;
  std::filesystem::path path = picture_folder_ / record.Name;
  if (!platform::FileExists(path)) return std::nullopt;
  return path;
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
