// The version check against the reference site, and the hand-over to the updater read from the
// virtual desktop's start log.
#include "app/version_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "platform/common/http_transport.h"
#include "platform/virtual/virtual_desktop.h"
#include "support/sandbox.h"
#include "support/site_process.h"

namespace marvis {
namespace {

TEST(VersionCheck, ComparesTheTrimmedTextsExactly) {
  test::SiteProcess site;  // publishes "v2.1 Build 300"
  struct Case {
    const char* label;
    std::optional<std::string> beta_ini;  // nullopt: no file
    const char* fault;                    // on Beta.txt, or nullptr
    std::string home;
    bool changed;
  };
  const Case kCases[] = {
      {"equal with blanks", "[Edition]\r\nv=  v2.1 Build 300 \r\n", nullptr, site.Home(), false},
      {"one letter's case differs", "[Edition]\r\nv=V2.1 Build 300\r\n", nullptr, site.Home(),
       true},
      {"older version", "[Edition]\r\nv=v2.0 Build 160\r\n", nullptr, site.Home(), true},
      {"no Beta.ini: installed is empty", std::nullopt, nullptr, site.Home(), true},
      {"Beta.ini without the key", "[Edition]\r\nt=2011-9-9\r\n", nullptr, site.Home(), true},
      {"empty Beta.txt", "[Edition]\r\nv=v2.0 Build 160\r\n", "empty", site.Home(), false},
      {"Beta.txt missing on the site", "[Edition]\r\nv=v2.0 Build 160\r\n", "status", site.Home(),
       false},
      {"site down", "[Edition]\r\nv=v2.0 Build 160\r\n", nullptr, "http://127.0.0.1:1", false},
  };
  // A fresh sandbox for each case, so a Beta.ini written by one case is never seen by a case that
  // expects none.
  for (const Case& c : kCases) {
    test::Sandbox sandbox;
    if (c.beta_ini) test::WriteFile(sandbox / "Beta.ini", *c.beta_ini);
    // Faults stay on the shared site process, so the previous case's fault must be cleared before
    // this case sets its own.
    site.ClearFaults();
    if (c.fault)
      site.SetFault("/SoftConfig/renova/Beta.txt", c.fault,
                    std::string(c.fault) == "status" ? "404" : "");
    THttpClient client;
    client.HandleRedirects = true;
    client.ConnectTimeoutMs = 2000;
    // The folder is passed with a trailing slash.
    EXPECT_EQ(VersionChanged(sandbox.root().string() + "/", c.home, client), c.changed) << c.label;
  }
}

TEST(VersionCheck, AnyFailureOfTheFetchMeansNoChange) {
  test::Sandbox sandbox;
  test::WriteFile(sandbox / "Beta.ini", "[Edition]\r\nv=v2.0 Build 160\r\n");
  const std::string folder = sandbox.root().string() + "/";
  // What the transport and the body's sink can throw besides the HTTP client's own error.
  const std::function<void()> kFailures[] = {
      [] {
        throw platform::HttpTransportError(platform::HttpTransportError::Kind::Network,
                                           "cannot start a transfer");
      },
      [] { throw std::bad_alloc(); },
      [] { throw std::length_error("basic_string::_M_append"); },
  };
  for (const auto& fail : kFailures) {
    bool changed = true;
    // The fetcher throws before it returns, so its return value is never reached; VersionChanged
    // must swallow the exception and report no change.
    EXPECT_NO_THROW(changed = VersionChanged(folder, "http://site.test", [&](const std::string&) {
                      fail();
                      return std::string("v2.1 Build 300");
                    }));
    EXPECT_FALSE(changed);
  }
  // The same folder and text with a fetch that succeeds does report a change, so the false results
  // above come from the failures and not from equal texts.
  EXPECT_TRUE(VersionChanged(folder, "http://site.test",
                             [](const std::string&) { return std::string("v2.1 Build 300"); }));
}

TEST(VersionCheck, TheRequestUsesTheHomeAsStoredTheCommandLineTrimmed) {
  // The stored home is used as given, trailing blank included, so the blank stays inside the URL.
  EXPECT_EQ(PublishedVersionUrl("http://site.test "),
            "http://site.test /SoftConfig/renova/Beta.txt");
  EXPECT_EQ(UpdaterCommandLine(" http://site.test ", "marvis"),
            "marvistohub|http://site.test|marvis");
}

TEST(VersionCheck, HandOverStartsTheUpdaterWhenItIsThere) {
  test::Sandbox sandbox;
  const std::string folder = sandbox.root().string() + "/";
  for (bool present : {false, true}) {
    // The file is never removed, so the absent pass must run before the present one.
    if (present) test::WriteFile(sandbox / "renova", "#!/bin/sh\n");
    // A new desktop on each pass, so the shell log holds only this pass's starts.
    platform::VirtualDesktop desktop;
    HandOver(desktop, folder, "http://site.test ", "marvis");
    EXPECT_TRUE(desktop.QuitRequested()) << present;
    auto log = desktop.ShellLog();
    if (!present) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].verb, "start");
    EXPECT_EQ(log[0].target, folder + "renova");
    // The parameters carry the home trimmed, unlike the URL above.
    EXPECT_EQ(log[0].parameters, "marvistohub|http://site.test|marvis");
    EXPECT_EQ(log[0].directory, folder);
  }
}

}  // namespace
}  // namespace marvis
