// The client program as a user starts it: its command line, one client per user, and a data
// archive that cannot be opened. Each test runs a copy of the built program in a program folder
// of its own, with a runtime folder of its own for the single-instance lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/automation/automation_client.h"
#include "site/deployment.h"
#include "site/site_data.h"
#include "support/sandbox.h"
#include "support/site_process.h"

namespace marvis::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kDist(MARVIS_DIST_DIR);

class MarvisProgram : public ::testing::Test {
 protected:
  MarvisProgram() {
    fs::create_directories(Program());
    fs::copy_file(kDist / "marvis", Program() / "marvis");
    fs::copy(kDist / "skin", Program() / "skin", fs::copy_options::recursive);
    fs::copy_file(kDist / "Beta.ini", Program() / "Beta.ini");
    site::WriteSiteStdat(Program() / "st.dat", site::LoadSiteData(kDist / "site/demo-data.json"),
                         site_.Home());
    fs::create_directories(sandbox_ / "runtime");
    fs::permissions(sandbox_ / "runtime", fs::perms::owner_all);
  }
  ~MarvisProgram() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  fs::path Program() const { return sandbox_ / "program"; }
  fs::path Socket(const std::string& name) const { return sandbox_ / (name + ".sock"); }

  // Starts the client on the virtual desktop with automation at `socket`; with `linger`, the
  // interface stays for the logs after the end until it is let go.
  pid_t Start(const fs::path& socket, bool linger = false) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", (sandbox_ / "runtime").c_str(), 1);
      const std::string exe = (Program() / "marvis").string();
      execl(exe.c_str(), exe.c_str(), "--platform", "virtual", "--automation", socket.c_str(),
            "--linger", linger ? "20000" : "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    started_.push_back(pid);
    return pid;
  }

  // The exit code, or -1 when the process has not ended within `limit`.
  int WaitExit(pid_t pid, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(5ms);
    }
    std::erase(started_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  CommandResult Run(const std::string& arguments) {
    return RunCommand("XDG_RUNTIME_DIR=" + ShellQuote((sandbox_ / "runtime").string()) + " " +
                          ShellQuote((Program() / "marvis").string()) + " " + arguments,
                      true);
  }

  bool LoginShown(platform::AutomationClient& client) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const nlohmann::json answer = client.Call({{"op", "windows"}});
      for (const auto& w : answer["windows"])
        if (w["name"] == "Tfrm_Login" && w["visible"].get<bool>()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  Sandbox sandbox_;
  SiteProcess site_;
  std::vector<pid_t> started_;
};

TEST_F(MarvisProgram, HelpAndVersionPrintWithoutTakingTheLock) {
  const pid_t first = Start(Socket("first"));
  platform::AutomationClient client(Socket("first"));
  ASSERT_TRUE(LoginShown(client));
  CommandResult help = Run("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("usage: marvis"), std::string::npos);
  EXPECT_NE(help.output.find("1 the data archive"), std::string::npos) << "the exit codes";
  CommandResult version = Run("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output.rfind("marvis ", 0), 0u);
  EXPECT_EQ(Run("--bogus").exit_code, 2);
  // This copy of the program has no Qt desktop module beside it.
  CommandResult qt = Run("--platform qt");
  EXPECT_EQ(qt.exit_code, 2);
  EXPECT_NE(qt.output.find("Qt desktop"), std::string::npos) << qt.output;
  client.Call({{"op", "quit"}});
  EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(MarvisProgram, ASecondClientEndsAtOnceWhileTheFirstRuns) {
  const pid_t first = Start(Socket("first"));
  platform::AutomationClient client(Socket("first"));
  ASSERT_TRUE(LoginShown(client));
  const pid_t second = Start(Socket("second"));
  EXPECT_EQ(WaitExit(second), 0) << "ends by itself, exit code 0";
  EXPECT_FALSE(fs::exists(Socket("second"))) << "before any window (or automation) came up";
  client.Call({{"op", "ping"}});  // the first still runs
  client.Call({{"op", "quit"}});
  EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(MarvisProgram, AKilledClientDoesNotBlockTheNextStart) {
  const pid_t first = Start(Socket("first"));
  {
    platform::AutomationClient client(Socket("first"));
    ASSERT_TRUE(LoginShown(client));
  }
  kill(first, SIGKILL);
  EXPECT_EQ(WaitExit(first), 128 + SIGKILL);
  fs::remove(Socket("first"));
  const pid_t next = Start(Socket("next"));
  platform::AutomationClient client(Socket("next"));
  EXPECT_TRUE(LoginShown(client)) << "the abandoned lock went with the killed process";
  client.Call({{"op", "quit"}});
  EXPECT_EQ(WaitExit(next), 0);
}

TEST_F(MarvisProgram, ADataArchiveThatCannotBeOpenedIsShownAndEndsTheProgram) {
  fs::remove(Program() / "st.dat");
  const std::string text =
      "File \"" + (Program() / "st.dat").string() + "\" not found - Native error: 00012";
  // Without automation the virtual desktop's box takes its OK at once.
  CommandResult run = Run("--platform virtual");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find(text), std::string::npos) << run.output;

  // With automation the box waits for its answer, and the log can be read after the end.
  const pid_t client_pid = Start(Socket("client"), true);
  platform::AutomationClient client(Socket("client"));
  client.Call({{"op", "answer_dialog"}, {"result", "ok"}});
  nlohmann::json log;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((log = client.Call({{"op", "dialog_log"}})["entries"]).empty() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["text"], text);
  EXPECT_EQ(client.CallRaw({{"op", "windows"}})["ok"], false) << "only the logs after the end";
  client.Call({{"op", "let_go"}});
  EXPECT_EQ(WaitExit(client_pid), 1);
}

}  // namespace
}  // namespace marvis::test
