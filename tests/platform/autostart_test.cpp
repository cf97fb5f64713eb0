// The autostart entries: one Desktop Entry file per name, any case, paths quoted as desktop
// sessions unquote them.
#include "platform/common/autostart.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace marvis {
namespace {

TEST(Autostart, EntriesByNameInAnyCaseWithQuotedPaths) {
  test::Sandbox sandbox;
  platform::AutostartStore store(sandbox / "autostart");
  EXPECT_EQ(store.Read("Marvistohub"), std::nullopt);
  const std::string program = "/opt/my apps/marvis \"x\" $HOME 50% \\bin";
  store.Write("Marvistohub", program);
  EXPECT_EQ(store.Read("marvistohub"), program) << "any case, blanks and specials round-trip";
  EXPECT_EQ(test::ReadFile(sandbox / "autostart/Marvistohub.desktop"),
            "[Desktop Entry]\nType=Application\nName=Marvistohub\n"
            "Exec=\"/opt/my apps/marvis \\\\\"x\\\\\" \\\\$HOME 50%% \\\\\\\\bin\"\n"
            "X-GNOME-Autostart-enabled=true\n");
  store.Write("MARVISTOHUB", "/bin/true");
  EXPECT_FALSE(std::filesystem::exists(sandbox / "autostart/Marvistohub.desktop"))
      << "one value, whatever the case it was written in";
  EXPECT_EQ(store.Read("Marvistohub"), "/bin/true");
  EXPECT_TRUE(store.Delete("marvistohub"));
  EXPECT_EQ(store.Read("Marvistohub"), std::nullopt);
  EXPECT_TRUE(store.Delete("marvistohub")) << "nothing to delete is no failure";

  // A write that fails keeps the entry there was, in whatever case it was written.
  store.Write("marvistohub", "/bin/old");
  std::filesystem::create_directory(sandbox / "autostart/Marvistohub.desktop.part");
  EXPECT_THROW(store.Write("Marvistohub", "/bin/new"), platform::AutostartError);
  EXPECT_EQ(store.Read("Marvistohub"), "/bin/old");
  std::filesystem::remove(sandbox / "autostart/Marvistohub.desktop.part");

  // An autostart "folder" that is a file cannot take an entry: a clear error.
  test::WriteFile(sandbox / "not-a-folder", "x");
  platform::AutostartStore broken(sandbox / "not-a-folder");
  EXPECT_THROW(broken.Write("Marvistohub", "/bin/true"), platform::AutostartError);
  EXPECT_EQ(broken.Read("Marvistohub"), std::nullopt);
}

}  // namespace
}  // namespace marvis
