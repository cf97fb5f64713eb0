// The QUrl that a browser view or the shell is given for an address of the program.
#pragma once

#include <QUrl>
#include <string_view>

namespace marvis::platform {

// The address as WebAddress writes it, read as an address bar reads what is typed into it
// ("www.example.com" and file paths are taken too). QUrl::fromUserInput alone would take an
// address with "\" in its path for something else entirely.
QUrl WebUrl(std::string_view address);

}  // namespace marvis::platform
