// TImgDown: fetches an item's picture (a reduced variant of its main picture), stores it as a
// JPEG in the temporary folder under the item id and tells the main window with
// WM_PICTURE_READY, sent and waited for. Any failure is silent and sends nothing. It frees
// itself.
#pragma once

#include <string>

#include "app/common.h"
#include "facilities/http/http_client.h"
#include "platform/api/desktop.h"
#include "platform/common/worker_thread.h"

namespace marvis {

// Pictures are small; an answer larger than this is not one, and one that takes longer than
// this comes too late to matter.
inline constexpr uint64_t kMaxPictureBytes = 8u << 20;
inline constexpr long kPictureTimeoutMs = 20000;

class TImgDown final : public platform::WorkerThread {
 public:
  TImgDown(platform::Desktop& desktop, TCommon& common, std::string item_id, std::string pic_url);

  // TempFolder + id + ".jpg", and the address: the picture's + "_b.jpg".
  static std::string PictureFile(const TCommon& common, std::string_view item_id);
  static std::string DownloadAddress(std::string_view pic_url);

 protected:
  void Execute() override;
  void OnStopRequested() override { http_.Abort(); }

 private:
  platform::Desktop& desktop_;
  TCommon& common_;
  const std::string item_id_;
  const std::string pic_url_;
  THttpClient http_;
};

}  // namespace marvis
