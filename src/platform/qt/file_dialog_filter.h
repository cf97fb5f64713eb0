// The file dialog's filter in the form the program writes it ("Pictures|*.jpg;*.png|All
// files|*.*", GBK) turned into Qt's ("Pictures (*.jpg *.png);;All files (*)", UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace marvis::platform {

std::string QtFileDialogFilter(std::string_view filter);

}  // namespace marvis::platform
