/*
 * Downloads the key configuration into memory and hands it to the reply window by pointer.
 */
#include "workers/get_key_config.h"

#include "platform/api/messages.h"
#include "platform/common/stream.h"

namespace marvis {

TGetKeyConfig::TGetKeyConfig(platform::Desktop& desktop, platform::WindowHandle reply_window,
                             std::string address)
    : WorkerThread(true),
      desktop_(desktop),
      reply_window_(reply_window),
      address_(std::move(address)) {
  http_.HandleRedirects = true;
}

void TGetKeyConfig::Execute() {
  platform::MemoryStream bytes;
  bool fetched = false;
  try {
    http_.GetToStream(address_, bytes);
    fetched = true;
  } catch (const EHttpError&) {
    // No keys: lookups then carry empty keys.
  }
  // The stream lives on this thread's stack, so the pointer in wParam is valid only while the sent
  // message is handled; zero means the fetch failed.
  desktop_.Send(reply_window_, WM_KEYCONFIG_READY,
                fetched ? reinterpret_cast<uintptr_t>(static_cast<platform::Stream*>(&bytes)) : 0,
                0);
}

}  // namespace marvis
