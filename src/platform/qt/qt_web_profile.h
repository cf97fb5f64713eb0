// The browsers' profile: one for the process, on disk and shared by every view of the
// program, so that cookies and site storage outlive a run as they do in the user's browser.
#pragma once

#include <filesystem>

class QWebEngineProfile;

namespace marvis::platform {

// $XDG_DATA_HOME/marvis/browser (~/.local/share/marvis/browser): cookies and site storage.
std::filesystem::path BrowserDataFolder();

// The profile, made on first use. Every page of it must be gone before ReleaseWebProfile.
QWebEngineProfile& WebProfile();
// Frees the profile (it writes what it keeps to disk) before the application object goes.
void ReleaseWebProfile();

}  // namespace marvis::platform
