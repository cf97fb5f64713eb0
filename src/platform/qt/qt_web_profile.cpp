#include "platform/qt/qt_web_profile.h"

#include <QStandardPaths>
#include <QString>
#include <QWebEngineProfile>

namespace marvis::platform {
namespace {

QWebEngineProfile* g_profile = nullptr;

std::filesystem::path Folder(QStandardPaths::StandardLocation location) {
  return std::filesystem::path(QStandardPaths::writableLocation(location).toStdString()) /
         "marvis" / "browser";
}

}  // namespace

std::filesystem::path BrowserDataFolder() {
  return Folder(QStandardPaths::GenericDataLocation);
}

QWebEngineProfile& WebProfile() {
  if (!g_profile) {
    // A storage name makes the profile a disk one; the folders are ours, not Qt's defaults
    // (which follow the program's name).
    g_profile = new QWebEngineProfile(QStringLiteral("marvis"));
    g_profile->setPersistentStoragePath(QString::fromStdString(BrowserDataFolder().string()));
    g_profile->setCachePath(
        QString::fromStdString(Folder(QStandardPaths::GenericCacheLocation).string()));
    // Cookies with an expiry are kept; session cookies end with the program, as in a browser.
    g_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  }
  return *g_profile;
}

void ReleaseWebProfile() {
  delete g_profile;
  g_profile = nullptr;
}

}  // namespace marvis::platform
