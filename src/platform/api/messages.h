// Every window message number the programs send or post between their own windows and workers,
// in one list, so that no two meanings can share a number. lParam is 0 throughout.
//
// They live at the bottom of the layers because both the skin engine (page buttons, skin
// changes) and the client's windows and workers use them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace marvis {

// Rebate lookup worker -> main window, sent.
inline constexpr uint32_t WM_COMMISSION_READY = 0x5240;
// Announcement fetcher -> main window, sent.
inline constexpr uint32_t WM_GONGGAO_READY = 0x5244;
// Picture download worker -> main window, sent.
inline constexpr uint32_t WM_PICTURE_READY = 0x5245;
// Key configuration download -> main window, sent; wParam the downloaded bytes (a
// platform::Stream*, valid while the sender waits) or 0 when the download failed.
inline constexpr uint32_t WM_KEYCONFIG_READY = 0x5250;
// Skin picker -> main window, posted.
inline constexpr uint32_t WM_SKIN_EDIT = 0x5247;
// Skin picture window -> main window, posted; wParam 1 accept, 2 cancel.
inline constexpr uint32_t WM_SKIN_EDIT_DONE = 0x5248;
// Skin manager -> skinned surfaces, sent.
inline constexpr uint32_t WM_SKIN_CHANGED = 0x5249;
// Page button -> its surface, sent; wParam the group index.
inline constexpr uint32_t WM_PAGE_GROUP = 0x08B0;
// Account worker -> login window, sent; wParam 1 success, 2 failure.
inline constexpr uint32_t WM_LOGIN_RESULT = 0x07ED;

namespace messages_detail {

inline constexpr std::array kAll{WM_COMMISSION_READY, WM_GONGGAO_READY, WM_PICTURE_READY,
                                 WM_KEYCONFIG_READY,  WM_SKIN_EDIT,     WM_SKIN_EDIT_DONE,
                                 WM_SKIN_CHANGED,     WM_PAGE_GROUP,    WM_LOGIN_RESULT};

constexpr bool AllDistinct() {
  for (size_t i = 0; i < kAll.size(); ++i)
    for (size_t j = i + 1; j < kAll.size(); ++j)
      if (kAll[i] == kAll[j]) return false;
  return true;
}

static_assert(AllDistinct(), "two window messages share a number");

}  // namespace messages_detail
}  // namespace marvis
