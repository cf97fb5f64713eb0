// The version check of every client start, and the hand-over to the updater when the rebate
// site publishes another version. Operations of the start-up form's logic.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "facilities/http/http_client.h"
#include "platform/api/desktop.h"

namespace marvis {

inline constexpr std::string_view kInstalledVersionDefault = "v2.0 Build 250";

// The version file's address: the home address exactly as stored (not trimmed).
std::string PublishedVersionUrl(std::string_view home_page);
// "marvistohub|" + the trimmed home address + "|" + the client's file name.
std::string UpdaterCommandLine(std::string_view home_page, std::string_view client_file_name);
// The updater beside the client ("renova", the platform's name for the updater program).
std::string UpdaterPath(std::string_view program_folder);

// True when the installed version ("Beta.ini" [Edition] v) and the first line of the
// published "Beta.txt" differ after trimming both. A failed fetch or an empty body counts as
// no change.
bool VersionChanged(std::string_view program_folder, std::string_view home_page,
                    THttpClient& client);
// The same check with the body of the version file fetched by `fetch`; whatever `fetch` throws
// counts as no answer.
using VersionFetch = std::function<std::string(const std::string& url)>;
bool VersionChanged(std::string_view program_folder, std::string_view home_page,
                    const VersionFetch& fetch);

// Starts the updater, when it is there, with the program folder as its working folder, and
// asks the message loop to end.
void HandOver(platform::Desktop& desktop, std::string_view program_folder,
              std::string_view home_page, std::string_view client_file_name);

}  // namespace marvis
