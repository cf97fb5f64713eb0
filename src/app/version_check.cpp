/*
 * Decides at start whether the published version text differs from the installed one, and if it
 * does, hands control to the updater. VersionChanged reads value "v" of section "Edition" in the
 * program folder's Beta.ini, fetches the published Beta.txt, and compares the two. The THttpClient
 * overload only wraps GetText as the fetch, so another fetch can be passed in its place. HandOver
 * then starts "renova" from the program folder and asks the desktop to quit.
 */
#include "app/version_check.h"

#include <filesystem>

#include "platform/common/profile.h"
#include "platform/common/text.h"

namespace marvis {

std::string PublishedVersionUrl(std::string_view home_page) {
  return std::string(home_page) + "/SoftConfig/renova/Beta.txt";
}

std::string UpdaterCommandLine(std::string_view home_page, std::string_view client_file_name) {
  // Only the home page is trimmed; the file name goes in as given.
  return "marvistohub|" + std::string(platform::Trim(home_page)) + "|" +
         std::string(client_file_name);
}

std::string UpdaterPath(std::string_view program_folder) {
  return std::string(program_folder) + "renova";
}

bool VersionChanged(std::string_view program_folder, std::string_view home_page,
                    THttpClient& client) {
  return VersionChanged(program_folder, home_page,
                        [&client](const std::string& url) { return client.GetText(url); });
}

bool VersionChanged(std::string_view program_folder, std::string_view home_page,
                    const VersionFetch& fetch) {
  std::string installed;
  const std::filesystem::path beta = std::string(program_folder) + "Beta.ini";
  std::error_code ec;
  // Without Beta.ini the installed version stays empty. A file without the key gives
  // kInstalledVersionDefault.
  if (std::filesystem::exists(beta, ec))
    installed =
        platform::Profile::FromFile(beta).ReadString("Edition", "v", kInstalledVersionDefault);

  // This starts equal to the installed text, so a failed or empty fetch reports no change.
  std::string published = installed;
  try {
    std::string body = fetch(PublishedVersionUrl(home_page));
    // Only the first line counts: "1.2\r\nnotes" gives "1.2".
    if (!body.empty()) published = body.substr(0, body.find_first_of("\r\n"));
  } catch (...) {
    // Whatever went wrong (an error status, the transport, memory for the body), there is no
    // published version to go by: no hand-over, the normal start follows.
  }
  // Both sides are trimmed, so " 1.2" and "1.2" are equal.
  return platform::Trim(installed) != platform::Trim(published);
}

void HandOver(platform::Desktop& desktop, std::string_view program_folder,
              std::string_view home_page, std::string_view client_file_name) {
  const std::string updater = UpdaterPath(program_folder);
  std::error_code ec;
  if (std::filesystem::exists(updater, ec))
    desktop.ShellStart(updater, UpdaterCommandLine(home_page, client_file_name),
                       std::string(program_folder));
  // The quit is requested even when the updater file is absent.
  desktop.RequestQuit(0);
}

}  // namespace marvis
