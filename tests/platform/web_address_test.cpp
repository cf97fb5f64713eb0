#include "platform/common/web_address.h"

#include <gtest/gtest.h>

namespace marvis::platform {
namespace {

TEST(WebAddress, TurnsBackslashesOfAnHttpPathIntoSlashesAndLeavesTheRestAlone) {
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case kCases[] = {
      // How the program builds the rebate site's addresses.
      {"http://h:8080\\User\\GetLogin.php?username=a&password=b",
       "http://h:8080/User/GetLogin.php?username=a&password=b"},
      {"HTTP://H\\a\\b", "HTTP://H/a/b"},  // the scheme in any case, and kept as written
      {"hTTpS://h\\a", "hTTpS://h/a"},
      // The query and the fragment are the page's business.
      {"https://h/a\\b?x=\\y#z\\w", "https://h/a/b?x=\\y#z\\w"},
      {"http://h/a\\b#frag\\x?y=\\z", "http://h/a/b#frag\\x?y=\\z"},
      {"http://h/a/b", "http://h/a/b"},
      // Anything else goes as given.
      {"file:///C:\\dir\\a.html", "file:///C:\\dir\\a.html"},
      {"C:\\dir\\a.html", "C:\\dir\\a.html"},
      {"ftp://h\\a", "ftp://h\\a"},
      {"httpx://h\\a", "httpx://h\\a"},
      {"http:\\\\h\\a", "http:\\\\h\\a"},
      {"http:/", "http:/"},
      {"", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(WebAddress(c.given), c.expected) << c.given;
}

}  // namespace
}  // namespace marvis::platform
