// Window messages between the client's windows and workers; lParam is 0 throughout.
#pragma once

#include <cstdint>

namespace marvis {

inline constexpr uint32_t WM_COMMISSION_READY = 0x5240;  // rebate lookup -> main window, sent
inline constexpr uint32_t WM_GONGGAO_READY = 0x5244;   // announcement fetcher -> main window, sent
inline constexpr uint32_t WM_PICTURE_READY = 0x5245;   // picture download -> main window, sent
inline constexpr uint32_t WM_SKIN_EDIT = 0x5247;       // skin picker -> main window, posted
inline constexpr uint32_t WM_SKIN_EDIT_DONE = 0x5248;  // skin picture window -> main window, posted
inline constexpr uint32_t WM_LOGIN_RESULT = 0x07ED;    // account worker -> login window, sent

}  // namespace marvis
