// "http" and "site-check" of the deployment tool against the reference site, healthy and with
// faults switched on.
#include <gtest/gtest.h>

#include "support/sandbox.h"
#include "support/site_process.h"

namespace marvis {
namespace {

using test::RunCommand;
using test::ShellQuote;

// Runs the deployment tool's http and site-check commands against a reference site started in a
// separate process, and reads that site's request log to see what reached it. SetFault switches on
// a fault for one path on the shared site, and the fault stays in force for later requests in the
// same test. http runs its requests in order on one client and stops at the first error;
// site-check goes through every check, marking each one ok or FAIL, and exits 1 if any one failed.
std::string Deploy(const std::string& args) {
  return std::string(MARVIS_DEPLOY_EXE) + " " + args;
}

TEST(DeployHttp, RunsRequestsInOrderOnOneClient) {
  test::SiteProcess site;
  // Login then the centre page: the login's cookie must go with the second request.
  auto result = RunCommand(Deploy("http --post " + site.Home() +
                                  "/user/checklogin.php --form username=demo "
                                  "--form-gbk password=demo --get " +
                                  site.Home() + "/user/center.php"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("center.php"), std::string::npos);
  EXPECT_NE(result.output.find("您已经提现"), std::string::npos)
      << "the centre page of a logged-in user";
  // The site logs one line per request it receives.
  std::vector<std::string> log = site.Log();
  ASSERT_EQ(log.size(), 2u);
  // The second request, the centre page, carries the session cookie.
  EXPECT_NE(log[1].find("cookie=MARVISSESSION="), std::string::npos) << log[1];

  // Later requests to this path now get a 404 answer.
  site.SetFault("/SoftConfig/renova/Beta.txt", "status", "404");
  auto failed =
      RunCommand(Deploy("http --get " + site.Home() + "/SoftConfig/renova/Beta.txt --get " +
                        site.Home() + "/user/register.php") +
                 " 2>&1");
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.output.find("HTTP/1.1 404 Not Found"), std::string::npos) << failed.output;
  // Three: the two earlier requests plus the failed Beta.txt; register.php is never asked for.
  EXPECT_EQ(site.Log().size(), 3u) << "the run stops at the first error";

  // A --form with no request to attach it to is a usage error.
  EXPECT_EQ(RunCommand(Deploy("http --form a=b 2>/dev/null")).exit_code, 2);
}

TEST(DeploySiteCheck, AHealthySiteIsGoodThroughout) {
  test::SiteProcess site;
  // The user name and password are not ASCII.
  auto result = RunCommand(Deploy("site-check " + site.Home() +
                                  " --user 张三 --password 密码123 --appkey-url " + site.Home() +
                                  "/SoftConfig/key.ini"));
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.find("FAIL"), std::string::npos) << result.output;
  // A healthy site gives no failed and no skipped checks.
  EXPECT_EQ(result.output.find("skip"), std::string::npos) << result.output;
  EXPECT_NE(
      result.output.find("name \"张三\", level /images/v2.gif, balance 12.50, withdrawn 3.00"),
      std::string::npos)
      << result.output;
}

TEST(DeploySiteCheck, ReportsEachFaultPlainly) {
  test::SiteProcess site;
  struct Case {
    const char* path;
    const char* kind;
    const char* value;
    const char* line;  // the start of the line that must report it
  };
  const Case kCases[] = {
      {"/SoftConfig/renova/Beta.txt", "status", "500",
       "FAIL  GET /SoftConfig/renova/Beta.txt: HTTP/1.1 500"},
      {"/SoftConfig/renova/renova.zip", "truncate", "",
       "FAIL  GET /SoftConfig/renova/renova.zip: download failed"},
      {"/softconfig/SysMsg/gg.xml", "html", "", "FAIL  GET /softconfig/SysMsg/gg.xml:"},
      {"/softconfig/help/help.html", "status", "404",
       "FAIL  GET /softconfig/help/help.html: HTTP/1.1 404"},
      {"/user/checklogin.php", "close", "", "FAIL  POST /user/checklogin.php:"},
  };
  // All faults are set at once, so a single run must report every one.
  for (const Case& c : kCases)
    site.SetFault(c.path, c.kind, c.value);
  auto result = RunCommand(Deploy("site-check " + site.Home() + " --user demo --password demo"));
  EXPECT_EQ(result.exit_code, 1);
  for (const Case& c : kCases)
    EXPECT_NE(result.output.find(c.line), std::string::npos) << c.line << "\n" << result.output;
  // A path with no fault still passes in the same run.
  EXPECT_NE(result.output.find("ok    GET /SoftConfig/hotshop/hotshop1.html"), std::string::npos)
      << "the others are still checked";

  auto down = RunCommand(Deploy("site-check http://127.0.0.1:1"));
  EXPECT_EQ(down.exit_code, 1);
  // With nothing answering, the first check already fails and the run still exits 1.
  EXPECT_NE(down.output.find("FAIL  GET /SoftConfig/renova/Beta.txt: "), std::string::npos)
      << down.output;
}

}  // namespace
}  // namespace marvis
