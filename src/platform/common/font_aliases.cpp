/*
 * Loads the project's font alias file into fontconfig's current configuration, once per process.
 * It loads the first of two candidate paths under ProgramFolder that exists; later calls return at
 * once.
 */
#include "platform/common/font_aliases.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <mutex>

#include "platform/common/program_folder.h"

namespace marvis::platform {

void LoadFontAliases() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::filesystem::path folder = ProgramFolder();
    for (const auto& candidate :
         {folder / "fonts/marvis-fonts.conf", folder / "../dist/fonts/marvis-fonts.conf"}) {
      std::error_code ec;
      // The error_code overload makes a path that cannot be examined count as absent instead of
      // throwing.
      if (!std::filesystem::exists(candidate, ec)) continue;
      FcInit();
      FcConfigParseAndLoad(FcConfigGetCurrent(),
                           reinterpret_cast<const FcChar8*>(candidate.c_str()), FcTrue);
      // Stops after the first file found, so the second candidate is never loaded as well.
      return;
    }
  });
}

}  // namespace marvis::platform
