// Addresses as the program writes them and as a browser takes them. The program builds some
// rebate-site addresses with "\" in the path ("%s\User\GetLogin.php?..."), which the browser it
// was written for takes as "/". Browsers and URL parsers of this platform would mangle them,
// so every place that hands an address to a browser or the shell goes through WebAddress.
#pragma once

#include <string>
#include <string_view>

namespace marvis::platform {

// For an "http://" or "https://" address (scheme in any case): every "\" before the query or
// fragment becomes "/"; the query and fragment stay as they are. Anything else is returned
// unchanged.
std::string WebAddress(std::string_view address);

}  // namespace marvis::platform
