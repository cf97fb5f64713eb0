// TSkinMng: keeps the user's skin choice ([SkinConfig] of "Config.ini"), the history of the
// pictures made into skins ("skin.dat"), and tells every window that follows the skin to
// repaint when the choice changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/api/desktop.h"
#include "skin/descriptions.h"

namespace marvis {

struct TSkinRecord {
  int32_t Number = 0;
  // GBK, at most 255 bytes: the name of a file in the picture-skin folder, or anything at all
  // in a damaged "skin.dat" (see TSkinMng::PicturePath).
  std::string Name;
};

// The history was not written: the write failed, or "skin.dat" stands there but could not be
// read, and is not to be replaced by a history that lacks its records. The history in memory
// and on disk is as it was.
class SkinError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSkinMng {
 public:
  static constexpr size_t kRecordSize = 260;
  // Only the newest records of a longer "skin.dat" are read (and so kept by the next rewrite):
  // far more than anyone makes, few enough that a damaged file cannot take much memory.
  static constexpr size_t kMaxRecords = 10000;

  // Loads the history and the skin choice. `main_surface_handle` gives the main window's
  // current surface handle (it changes while the main window is re-hosted).
  TSkinMng(platform::Desktop& desktop, TMyVclCommon& vcl, std::filesystem::path program_folder,
           std::function<platform::WindowHandle()> main_surface_handle);

  void AddSkinWindow(platform::WindowHandle handle) { windows_.push_back(handle); }
  const std::vector<platform::WindowHandle>& SkinWindows() const { return windows_; }
  // Appends a record numbered one above the last (2 for the first) and rewrites "skin.dat".
  // Throws SkinError, with nothing changed, when the file cannot be written.
  void AddSkinPic(const std::string& name);
  // Oldest first. Records are kept as read, whatever their names, so that numbering and
  // rewriting stay as they were; use PicturePath to go from a record to a file.
  const std::vector<TSkinRecord>& History() const { return history_; }
  // The picture file a record names: the picture-skin folder + its name, when the name is a
  // plain file name (not empty, not "." or "..", no "/", no "\" but as the second byte of a
  // GBK character, no zero byte) and that file exists. Nothing otherwise: a damaged or hostile
  // record never leads out of the folder.
  std::optional<std::filesystem::path> PicturePath(const TSkinRecord& record) const;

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
  std::filesystem::path picture_folder_;
  std::filesystem::path list_path_;
  std::function<platform::WindowHandle()> main_surface_handle_;
  std::vector<TSkinRecord> history_;
  bool list_unreadable_ = false;  // "skin.dat" is there but could not be read
  std::vector<platform::WindowHandle> windows_;
};

}  // namespace marvis
