// The updater's download thread: when it starts, how its reports reach the GUI thread, how a
// stop ends it, and which handler runs where.
#include "updater/download_thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/common/url_download.h"
#include "platform/virtual/virtual_desktop.h"
#include "support/local_server.h"
#include "support/sandbox.h"

namespace marvis::test {
namespace {

// Each test gets a new sandbox, a local server whose /file answers 300000 'x' bytes, and a virtual
// desktop; the members are built in that order before the constructor body runs.
class DownloadThreadTest : public ::testing::Test {
 protected:
  DownloadThreadTest() {
    server_.server().Get("/file", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(300000, 'x'), "application/octet-stream");
    });
    server_.Start();
  }

  // Runs the desktop's pending work on the test thread, which is how reports posted to the GUI
  // thread reach their handlers. It sleeps 1 ms only when nothing was pending and gives up after
  // 30 seconds.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (desktop_.ProcessPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // What the handlers saw, in order, and on which thread.
  struct Seen {
    // Handlers run on both the worker and the test thread, so the event list is guarded by this
    // mutex.
    std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id complete_thread, error_thread, progress_thread;
    void Add(const std::string& event) {
      std::lock_guard lock(mutex);
      events.push_back(event);
    }
    std::vector<std::string> Events() {
      std::lock_guard lock(mutex);
      return events;
    }
  };
  // A handler left empty stands for "no handler". The lambdas capture seen by reference, so seen
  // must outlive the returned thread, as the tests' declaration order ensures.
  std::unique_ptr<TFileDownLoadThread> Make(Seen& seen, bool suspended, bool with_error,
                                            bool with_progress) {
    TFileDownLoadThread::TErrorEvent error;
    if (with_error)
      error = [&seen](TFileDownLoadThread&, int32_t result) {
        seen.error_thread = std::this_thread::get_id();
        seen.Add("error " + std::to_string(result));
      };
    TFileDownLoadThread::TProgressEvent progress;
    if (with_progress)
      progress = [&seen](TFileDownLoadThread&, uint32_t done, uint32_t total) {
        seen.progress_thread = std::this_thread::get_id();
        seen.Add("progress " + std::to_string(done) + "/" + std::to_string(total));
      };
    return std::make_unique<TFileDownLoadThread>(
        desktop_, server_.Url("/file"), suspended, error,
        [&seen](TFileDownLoadThread&) {
          seen.complete_thread = std::this_thread::get_id();
          seen.Add("complete");
        },
        progress, (sandbox_ / "file.bin").string());
  }

  Sandbox sandbox_;
  LocalServer server_;
  platform::VirtualDesktop desktop_;
};

TEST_F(DownloadThreadTest, ADownloadReportsOnTheGuiThreadAndCompletesOnceOnTheWorker) {
  Seen seen;
  // Not suspended and with all three handlers, the download is expected to start from the
  // constructor alone.
  auto thread = Make(seen, false, true, true);
  EXPECT_TRUE(thread->Started()) << "all three handlers and not suspended: it runs at once";
  ASSERT_TRUE(PumpUntil([&] { return thread->Finished(); }));
  const std::vector<std::string> events = seen.Events();
  ASSERT_GE(events.size(), 2u);
  // The first report is expected to be 0/0, sent before any size is known.
  EXPECT_EQ(events.front(), "progress 0/0");
  EXPECT_EQ(events[events.size() - 2], "progress 300000/300000") << "the last report, then";
  EXPECT_EQ(events.back(), "complete");
  // Completion must be reported exactly once, after the final progress report.
  EXPECT_EQ(std::count(events.begin(), events.end(), "complete"), 1);
  EXPECT_EQ(seen.progress_thread, std::this_thread::get_id());
  // Progress runs on the test thread through PumpUntil, while completion runs on the worker
  // thread.
  EXPECT_NE(seen.complete_thread, std::this_thread::get_id());
  EXPECT_EQ(ReadFile(sandbox_ / "file.bin"), std::string(300000, 'x'));
}

TEST_F(DownloadThreadTest, WithoutAHandlerTheThreadWaitsForItsOwnersStart) {
  Seen seen;
  // With no error handler, the thread is expected to stay unstarted until Start is called.
  auto thread = Make(seen, false, false, true);
  EXPECT_FALSE(thread->Started());
  thread->Start();
  ASSERT_TRUE(PumpUntil([&] { return thread->Finished(); }));
  EXPECT_EQ(seen.Events().back(), "complete");
}

TEST_F(DownloadThreadTest, AStopBeforeTheFirstReportAbortsTheDownloadAtThatReport) {
  // Both cases run in one test: with and without a progress handler.
  for (bool with_progress : {true, false}) {
    SCOPED_TRACE(with_progress ? "with a progress handler" : "without one");
    Seen seen;
    auto thread = Make(seen, true, true, with_progress);
    // The stop is requested on a suspended thread, before Start, so it is already set when the
    // first report comes.
    thread->RequestStop();
    thread->Start();
    ASSERT_TRUE(PumpUntil([&] { return thread->Finished(); }));
    std::vector<std::string> expected;
    if (with_progress) expected.push_back("progress 0/0");  // the report still goes through
    expected.push_back("error " + std::to_string(platform::kDownloadAborted));
    EXPECT_EQ(seen.Events(), expected);
    EXPECT_NE(seen.error_thread, std::this_thread::get_id());
    // An aborted download must leave no target file behind.
    EXPECT_FALSE(std::filesystem::exists(sandbox_ / "file.bin"));
  }
}

TEST(DownloadMonitor, AnswersAbortOnceTheFlagIsSetAndNeedsNoThread) {
  // The monitor is built with nullptr, which shows that OnProgress needs no thread.
  TDownLoadMonitor monitor(nullptr);
  EXPECT_EQ(monitor.OnProgress(1, 2), S_OK);
  monitor.abort = true;
  EXPECT_EQ(monitor.OnProgress(1, 2), E_ABORT);
  // The monitor's E_ABORT must equal the code the error handler receives for an aborted download.
  EXPECT_EQ(E_ABORT, platform::kDownloadAborted);
}

}  // namespace
}  // namespace marvis::test
