// The process-wide objects every window of the client reaches. The start-up form makes and
// owns them and hands each window this bundle of references.
#pragma once

#include <string>

#include "app/common.h"
#include "platform/api/desktop.h"
#include "platform/common/autostart.h"
#include "skin/descriptions.h"
#include "skin/skin_manager.h"

namespace marvis {

class TDrawMenu;

struct TClientServices {
  platform::Desktop& Desktop;
  TCommon& Common;
  TMyVclCommon& Vcl;
  TSkinMng& SkinMng;
  TDrawMenu& DrawMenu;
  // The program's picture: the windows' and the tray icon's.
  platform::Image Icon;
  // The running client's full path, and where the session's autostart entries are.
  std::string ProgramPath;
  platform::AutostartStore Autostart;
};

}  // namespace marvis
