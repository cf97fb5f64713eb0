/*
 * Tests the shared services object on a sandbox folder: construction with and without the data
 * archive, loading and picking application keys, temporary folder cleanup, copying the current
 * item, and the GUI-thread checks. Each test builds a fresh TCommon on the fixture's sandbox. Keys
 * are written encrypted with the server key, so the tests read them back through
 * DecryptServerValue.
 */
#include "app/common.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "deploy/deployment_files.h"
#include "facilities/archive/zip_file.h"
#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

// Encrypts a value with the key that TServerKey fills, the form in which the key configuration
// carries its values, so LoadAppKeys sees realistic input.
std::string ServerEncrypted(const std::string& plain) {
  TCipherKey key{};
  TServerKey().GetKey(key);
  return EncryptValue(plain, key);
}

class CommonTest : public ::testing::Test {
 protected:
  // The trailing slash is included, since TCommon joins names such as temp/ directly onto the
  // folder.
  std::string Folder() const { return sandbox_.root().string() + "/"; }
  test::Sandbox sandbox_;
};

TEST_F(CommonTest, CreationBuildsFoldersAndReadsTheSettings) {
  test::WriteFile(sandbox_ / "Config.ini",
                  "[Setting]\r\nEnableMsg=1\r\n[SkinConfig]\r\nSkinType=2\r\n");
  // Only the two settings written are set; every other value checked below is a default.
  TCommon common(Folder(), nullptr);
  EXPECT_TRUE(common.EnableMsg);
  EXPECT_FALSE(common.FanShow);
  EXPECT_EQ(common.OuterCode, "soft");
  EXPECT_EQ(common.TempFolder, Folder() + "temp/");
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_ / "temp"));
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_ / "PicSkin"));
  EXPECT_FALSE(std::filesystem::exists(sandbox_ / "skin")) << "the skin folder is not created";
  EXPECT_EQ(common.AppCount, 0);
  EXPECT_EQ(common.ShopFan, 0.0f);
  EXPECT_EQ(common.MyPid, "");
  EXPECT_EQ(common.HomePage, "") << "no data archive: empty configuration";
  EXPECT_EQ(common.GatewayBase, "http://gw.api.taobao.com")
      << "deployment keys take their defaults";
}

TEST_F(CommonTest, FixedConfigurationFromTheDataArchive) {
  deploy::FixedConfiguration config{
      "Marvisto",
      "\xB7\xB5\xC0\xFBnick",
      "http://site.test",
      "http://site.test/key.ini",
      {{"GatewayBase", "http://gw.test"}, {"MarketDomain", "demo-market.test"}}};
  // The archive is produced by the deployment code, so this checks that writer and reader agree on
  // its layout.
  deploy::WriteStdat(sandbox_ / "st.dat", config);
  TZipFile archive(sandbox_ / "st.dat");
  TCommon common(Folder(), &archive);
  EXPECT_EQ(common.AppName, "Marvisto");
  EXPECT_EQ(common.HomePage, "http://site.test");
  EXPECT_EQ(common.AppkeyUrl, "http://site.test/key.ini");
  EXPECT_NE(common.NickName, "\xB7\xB5\xC0\xFBnick") << "held encrypted";
  EXPECT_EQ(common.DecryptClientValue(common.NickName), "\xB7\xB5\xC0\xFBnick");
  EXPECT_EQ(common.GatewayBase, "http://gw.test");
  EXPECT_EQ(common.MarketDomain, "demo-market.test");
  // MallDomain is absent from the extras, so it keeps its default.
  EXPECT_EQ(common.MallDomain, "tmall.com");
  // A value that does not decode gives an empty string rather than an error.
  EXPECT_EQ(common.DecryptClientValue("not base64 at all"), "");
}

TEST_F(CommonTest, LoadAppKeysCases) {
  struct Case {
    const char* label;
    std::string text;
    int32_t count;
    std::vector<std::pair<std::string, std::string>> keys;  // decrypted
    float shop_fan;
    std::string pid;
  };
  const std::string k1 = ServerEncrypted("key1"), s1 = ServerEncrypted("sec1");
  const std::string k2 = ServerEncrypted("key2"), s2 = ServerEncrypted("sec2");
  // Section and key names match without regard to case. A missing key or secret becomes an empty
  // value up to the announced count. The count accepts hex, is floored at zero and is capped at
  // kMaxAppCount. Shop_Fan and MyPid fall back to 0.75 and mm_47109365_0_0 when absent or
  // unreadable.
  const Case kCases[] = {
      {"two keys in file order",
       "[config]\r\nAppCount=2\r\nApp_Key1=" + k1 + "\r\nApp_Secre1=" + s1 + "\r\nApp_Key2=" + k2 +
           "\r\nApp_Secre2=" + s2 + "\r\nShop_Fan=0.5\r\nMyPid=mm_1_2_3\r\nKeyWord=dress\r\n",
       2,
       {{"key1", "sec1"}, {"key2", "sec2"}},
       0.5f,
       "mm_1_2_3"},
      {"three announced, two given",
       "[CONFIG]\r\nappcount=3\r\nApp_Key1=" + k1 + "\r\nApp_Secre1=" + s1 + "\r\nApp_Key2=" + k2 +
           "\r\nApp_Secre2=" + s2 + "\r\n",
       3,
       {{"key1", "sec1"}, {"key2", "sec2"}, {"", ""}},
       0.75f,
       "mm_47109365_0_0"},
      {"count in hex, Shop_Fan not a number",
       "[config]\r\nAppCount=0x1\r\nApp_Key1=" + k1 + "\r\nShop_Fan=abc\r\n",
       1,
       {{"key1", ""}},
       0.75f,
       "mm_47109365_0_0"},
      {"negative count", "[config]\r\nAppCount=-5\r\n", 0, {}, 0.75f, "mm_47109365_0_0"},
      {"absurd count is bounded",
       "[config]\r\nAppCount=5000000\r\n",
       kMaxAppCount,
       {},
       0.75f,
       "mm_47109365_0_0"},
      {"not INI at all", "\x01\x02garbage", 0, {}, 0.75f, "mm_47109365_0_0"},
  };
  for (const Case& c : kCases) {
    // A fresh object per case, so no keys carry over from one case into the next.
    TCommon common(Folder(), nullptr);
    platform::MemoryStream stream(c.text);
    stream.SetPosition(stream.Size());  // the stream is rewound first
    common.LoadAppKeys(stream);
    EXPECT_EQ(common.AppCount, c.count) << c.label;
    EXPECT_EQ(common.AppKeys.size(), static_cast<size_t>(c.count)) << c.label;
    // Only the listed entries are decrypted; for the capped case the size check alone is made.
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(common.DecryptServerValue(common.AppKeys[i]->AppKey), c.keys[i].first)
          << c.label << " " << i;
      EXPECT_EQ(common.DecryptServerValue(common.AppKeys[i]->AppSecret), c.keys[i].second)
          << c.label << " " << i;
    }
    EXPECT_EQ(common.ShopFan, c.shop_fan) << c.label;
    EXPECT_EQ(common.MyPid, c.pid) << c.label;
  }
}

TEST_F(CommonTest, PickAppKeyReachesEveryKeyAndLeavesEmptyWithoutKeys) {
  TCommon common(Folder(), nullptr);
  common.PickAppKey();
  EXPECT_EQ(common.CurAppKey, "") << "no keys: nothing picked";
  // Plain keys here: CurAppKey takes the stored value unchanged, and the third announced pair is
  // empty.
  platform::MemoryStream stream(
      "[config]\r\nAppCount=3\r\nApp_Key1=a\r\nApp_Secre1=x\r\nApp_Key2=b\r\nApp_Secre2=y\r\n");
  common.LoadAppKeys(stream);
  std::set<std::string> seen;
  // Many picks, so that every entry is reached whatever order the picks follow.
  for (int i = 0; i < 300; ++i) {
    common.PickAppKey();
    seen.insert(common.CurAppKey);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", ""}))
      << "both keys and the announced empty third";
}

TEST_F(CommonTest, ClearTempFolderKeepsFolders) {
  {
    TCommon common(Folder(), nullptr);
    test::WriteFile(sandbox_ / "temp/1001.jpg", "x");
    test::WriteFile(sandbox_ / "temp/1002.jpg", "y");
    std::filesystem::create_directory(sandbox_ / "temp/sub");
  }
  EXPECT_FALSE(std::filesystem::exists(sandbox_ / "temp/1001.jpg"));
  EXPECT_FALSE(std::filesystem::exists(sandbox_ / "temp/1002.jpg"));
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_ / "temp/sub"));
}

TEST_F(CommonTest, CurrentItemIsCopiedWhole) {
  TCommon common(Folder(), nullptr);
  // UpdateCurrentItem changes one field in place; CurrentItem returns a copy carrying both the
  // changed and the untouched fields.
  common.SetCurrentItem({"1", "title", "1.00", "9.00", "pic", "click"});
  common.UpdateCurrentItem([](TGetXmlShopInfo& item) { item.num_iid = "0"; });
  TGetXmlShopInfo copy = common.CurrentItem();
  EXPECT_EQ(copy.num_iid, "0");
  EXPECT_EQ(copy.pic_url, "pic");
}

// The GUI thread's operations stop a debug build at once when another thread calls them.
TEST_F(CommonTest, RequestBuildingOffTheGuiThreadStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the thread check is compiled into debug builds only";
#else
  // The threadsafe style re-runs the test binary for each death check, which a check that starts a
  // new thread needs.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TCommon common(Folder(), nullptr);
  // The address starts with GatewayBase, and the REST path follows it directly.
  EXPECT_EQ(common.BuildConvertRequest("1").find("/router/rest?"), common.GatewayBase.size())
      << "the GUI thread itself may";
  EXPECT_DEATH(std::thread([&] { (void)common.BuildConvertRequest("1"); }).join(),
               "BuildConvertRequest must run on the GUI thread");
  EXPECT_DEATH(std::thread([&] { common.PickAppKey(); }).join(),
               "PickAppKey must run on the GUI thread");
#endif
}

}  // namespace
}  // namespace marvis
