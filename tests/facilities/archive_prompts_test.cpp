// The archive reader's own prompts, shown through the desktop's dialogs when the reader's owner
// answers nothing itself: the program installs the prompter at its start.
#include <gtest/gtest.h>

#include <thread>

#include "facilities/archive/zip_file.h"
#include "facilities/archive_fixtures.h"
#include "platform/host/desktop_prompts.h"
#include "platform/virtual/virtual_desktop.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

using platform::DialogAnswer;
using platform::DialogRecord;
using platform::MemoryStream;

TEST(ArchivePrompts, AnStdatUnderAnotherPasswordAsksForIt) {
  test::Sandbox sandbox;
  test::WriteArchive(sandbox / "st.dat", "other", {{"config.ini", "[config]\r\n"}});
  platform::VirtualDesktop desktop;
  platform::ScopedDesktopPrompts prompts(desktop);

  struct Case {
    DialogAnswer answer;
    std::string content;
    std::string logged;
  };
  const Case kCases[] = {{{"ok", "other", {}}, "[config]\r\n", "ok:other"},
                         {{"cancel", "", {}}, "", "cancel"}};
  for (const Case& c : kCases) {
    desktop.AnswerNextDialog(c.answer);
    TZipFile file(sandbox / "st.dat");
    MemoryStream stream;
    EXPECT_TRUE(file.ReadEntry("config.ini", stream)) << c.logged;
    EXPECT_EQ(stream.Bytes(), c.content) << c.logged;
    ASSERT_FALSE(desktop.DialogLog().empty());
    DialogRecord shown = desktop.DialogLog().back();
    EXPECT_EQ(shown.kind, "input");
    EXPECT_EQ(shown.caption, "Password for \"config.ini\"");
    EXPECT_EQ(shown.text, "Enter password: ");
    EXPECT_EQ(shown.answer, c.logged);
  }
  EXPECT_EQ(desktop.DialogLog().size(), 2u);
}

TEST(ArchivePrompts, AFailedFileOnTheUpdatersThreadAsksAbortRetryIgnore) {
  test::Sandbox sandbox;
  test::WriteArchive(sandbox / "renova.bug", "pondrevy",
                     {{"blocked/x.txt", "x"}, {"next.txt", "n"}});
  test::WriteFile(sandbox / "program/blocked", "a file where a folder must go");
  platform::VirtualDesktop desktop;
  platform::ScopedDesktopPrompts prompts(desktop);
  desktop.AnswerNextDialog({"ignore", "", {}});

  // The updater extracts on its download thread; the prompter takes the box to the GUI thread
  // (the thread-sanitizer run of this test would see the dialog log written from two threads).
  TExtractSummary summary;
  std::thread worker([&] {
    TZipArchiver zip;
    zip.FileName = sandbox / "renova.bug";
    zip.OpenArchive(TFileOpenMode::ReadDenyWrite);
    zip.Password = "pondrevy";
    zip.BaseDir = sandbox / "program";
    summary = zip.ExtractFiles("*.*", 10431, "");
    (void)desktop.Synchronize([&] { desktop.RequestQuit(0); });
  });
  desktop.Run();
  worker.join();

  EXPECT_EQ(summary.Failed, 1);
  EXPECT_EQ(summary.Extracted, 1);
  EXPECT_FALSE(summary.Aborted);
  ASSERT_EQ(desktop.DialogLog().size(), 1u);
  DialogRecord shown = desktop.DialogLog()[0];
  EXPECT_EQ(shown.kind, "message");
  EXPECT_EQ(shown.text, "Cannot create directory \"" + (sandbox / "program/blocked").string() +
                            "\" - Native error: 00020. File processing error, possibly disk is "
                            "full");
  EXPECT_EQ(shown.answer, "ignore");
  EXPECT_EQ(test::ReadFile(sandbox / "program/next.txt"), "n");
}

}  // namespace
}  // namespace marvis
