#include "workers/img_down.h"

#include "platform/api/messages.h"
#include "platform/common/image_codecs.h"
#include "platform/common/stream.h"

namespace marvis {

TImgDown::TImgDown(platform::Desktop& desktop, TCommon& common, std::string item_id,
                   std::string pic_url)
    : WorkerThread(true),
      desktop_(desktop),
      common_(common),
      item_id_(std::move(item_id)),
      pic_url_(std::move(pic_url)) {
  http_.HandleRedirects = true;
  http_.TotalTimeoutMs = kPictureTimeoutMs;
  http_.MaxBodyBytes = kMaxPictureBytes;
}

std::string TImgDown::PictureFile(const TCommon& common, std::string_view item_id) {
  return common.TempFolder + std::string(item_id) + ".jpg";
}

std::string TImgDown::DownloadAddress(std::string_view pic_url) {
  return std::string(pic_url) + "_b.jpg";
}

void TImgDown::Execute() {
  try {
    platform::MemoryStream buffer;
    http_.GetToStream(DownloadAddress(pic_url_), buffer);
    // Decoded and written anew: only a whole JPEG picture becomes the file, which appears at
    // once (written beside it and renamed).
    const platform::Image picture = platform::DecodeJpeg(buffer.Bytes());
    platform::WriteJpeg(PictureFile(common_, item_id_), picture, 92);
  } catch (const std::exception&) {
    return;  // network, status, not a picture, not writable: nothing shown, nothing sent
  }
  desktop_.Send(common_.MainWindowHandle, WM_PICTURE_READY, 0, 0);
}

}  // namespace marvis
