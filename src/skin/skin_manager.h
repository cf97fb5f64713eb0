// TSkinMng: keeps the user's skin choice ([SkinConfig] of "Config.ini"), the history of the
// pictures made into skins ("skin.dat"), and tells every window that follows the skin to
// repaint when the choice changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/desktop.h"
#include "skin/descriptions.h"

namespace marvis {

struct TSkinRecord {
  int32_t Number = 0;
  std::string Name;  // GBK file name in the picture-skin folder, at most 255 bytes
};

class TSkinMng {
 public:
  static constexpr size_t kRecordSize = 260;

  // Loads the history and the skin choice. `main_surface_handle` gives the main window's
  // current surface handle (it changes while the main window is re-hosted).
  TSkinMng(platform::Desktop& desktop, TMyVclCommon& vcl, std::filesystem::path program_folder,
           std::function<platform::WindowHandle()> main_surface_handle);

  void AddSkinWindow(platform::WindowHandle handle) { windows_.push_back(handle); }
  const std::vector<platform::WindowHandle>& SkinWindows() const { return windows_; }
  // Appends a record numbered one above the last (2 for the first) and rewrites "skin.dat".
  void AddSkinPic(const std::string& name);
  const std::vector<TSkinRecord>& History() const { return history_; }

  // Only into an existing "Config.ini": SkinType, and the key of the kind in use.
  void SaveSkinConfig();
  // WM_SKIN_CHANGED, sent to every registered surface and to the main window's current one.
  void NotifySkinChanged();

  void LoadSkinList();
  void LoadSkinConfig();

 private:
  void SaveSkinList();

  platform::Desktop& desktop_;
  TMyVclCommon& vcl_;
  std::filesystem::path config_path_;
  std::filesystem::path list_path_;
  std::function<platform::WindowHandle()> main_surface_handle_;
  std::vector<TSkinRecord> history_;
  std::vector<platform::WindowHandle> windows_;
};

}  // namespace marvis
