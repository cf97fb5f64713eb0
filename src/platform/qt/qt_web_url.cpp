/*
 * Rewrites a program address with WebAddress, then parses the result as address-bar input to get a
 * QUrl.
 */
#include "platform/qt/qt_web_url.h"

#include <QString>

#include "platform/common/web_address.h"

namespace marvis::platform {

QUrl WebUrl(std::string_view address) {
  return QUrl::fromUserInput(QString::fromStdString(WebAddress(address)));
}

}  // namespace marvis::platform
