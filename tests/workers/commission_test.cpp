// What a gateway answer does to the current item, and the XML reader's bounds that keep a
// hostile answer harmless.
#include <gtest/gtest.h>

#include "platform/common/codepage.h"
#include "platform/common/image_codecs.h"
#include "platform/common/xml_document.h"
#include "support/sandbox.h"
#include "workers/get_commission.h"

namespace marvis {
namespace {

// This is the current item before every answer. Its fields are, in order, num_iid, title,
// commission, price, pic_url and click_url, as the checks below compare them.
const TGetXmlShopInfo kBefore{"1", "old", "1.00", "2.00", "http://pic/old", "http://click/old"};

// Expected titles are in the program's code page, since the walk stores answer texts that way.
std::string Gbk(const char* utf8) {
  return platform::Utf8ToGbk(utf8);
}

struct AnswerCase {
  const char* label;
  std::string xml;
  TGetXmlShopInfo after;
};

TEST(GatewayAnswer, TheWalkOfTheAnswerTable) {
  // An empty root sets the no-rebate values but keeps both addresses. An error answer, or items
  // under a wrong name or level, leaves the item as it was. With several items, each field keeps
  // the last value any item gave, and a field that no item gave is emptied.
  const AnswerCase kCases[] = {
      {"one item",
       "<r><taobaoke_items><taobaoke_item><num_iid>7</num_iid><title>标题</title>"
       "<commission>1.5</commission><price>9</price><pic_url>p</pic_url><click_url>c</click_url>"
       "<other>x</other></taobaoke_item></taobaoke_items></r>",
       {"7", Gbk("标题"), "1.5", "9", "p", "c"}},
      {"an empty root: the no-rebate values, the addresses kept",
       "<taobaoke_items_convert_response>  \n </taobaoke_items_convert_response>",
       {"0", std::string(kNoRebateTitle), "00.00", "00.00", "http://pic/old", "http://click/old"}},
      {"an error answer: unchanged",
       "<error_response><code>7</code><msg>Invalid app key</msg></error_response>", kBefore},
      {"several items: the last wins, a field it lacks is the earlier item's (or empty)",
       "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid><title>a</title>"
       "<price>1</price></taobaoke_item><taobaoke_item><num_iid>2</num_iid><title>b</title>"
       "</taobaoke_item></taobaoke_items></r>",
       {"2", "b", "", "1", "", ""}},
      {"names compare exactly, and items lie at their level only",
       "<r><Taobaoke_Items><taobaoke_item><num_iid>5</num_iid></taobaoke_item></Taobaoke_Items>"
       "<x><taobaoke_items><taobaoke_item><num_iid>6</num_iid></taobaoke_item></taobaoke_items>"
       "</x></r>",
       kBefore},
  };
  for (const AnswerCase& c : kCases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh sandbox and TCommon, so no case sees an earlier case's current item.
    test::Sandbox sandbox;
    TCommon common(sandbox.root().string() + "/", nullptr);
    common.SetCurrentItem(kBefore);
    const platform::XmlDocument answer = platform::XmlDocument::Parse(c.xml);
    // Only a complete parse is walked.
    ASSERT_TRUE(answer.Complete()) << answer.Error();
    ApplyAnswer(*answer.Root(), common);
    const TGetXmlShopInfo item = common.CurrentItem();
    EXPECT_EQ(item.num_iid, c.after.num_iid);
    EXPECT_EQ(item.title, c.after.title);
    EXPECT_EQ(item.commission, c.after.commission);
    EXPECT_EQ(item.price, c.after.price);
    EXPECT_EQ(item.pic_url, c.after.pic_url);
    EXPECT_EQ(item.click_url, c.after.click_url);
  }
}

TEST(XmlDocument, HostileAnswersFailAsAWhole) {
  std::string nested;
  // This builds a hundred thousand open elements with no closing tags. The parse must fail rather
  // than recurse that deep.
  for (int i = 0; i < 100000; ++i)
    nested += "<a>";
  const platform::XmlDocument too_deep = platform::XmlDocument::Parse("<r>" + nested);
  EXPECT_FALSE(too_deep.Complete()) << "no stack spent on a hundred thousand levels";
  EXPECT_FALSE(platform::XmlDocument::Parse("not xml at all").Complete());
  // An answer cut off mid-name is refused as a whole, not walked in part.
  EXPECT_FALSE(platform::XmlDocument::Parse("<r><taobaoke_items><taobaoke_").Complete());
}

TEST(XmlDocument, ReadsTheEncodingItsDeclarationNames) {
  // "公告" in GBK, declared as gb2312 and as GBK.
  for (const char* name : {"gb2312", "GBK", "gb18030"}) {
    const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + name +
                            "\"?><r><t>\xB9\xAB\xB8\xE6</t></r>";
    const platform::XmlDocument document = platform::XmlDocument::Parse(xml);
    ASSERT_TRUE(document.Complete()) << name << ": " << document.Error();
    EXPECT_EQ(document.Root()->Children()[0].Text(), "公告") << name;
  }
  // UTF-16 with its byte order mark.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<r><t>x</t></r>")) {
    utf16 += c;
    utf16 += '\0';
  }
  const platform::XmlDocument wide = platform::XmlDocument::Parse(utf16);
  ASSERT_TRUE(wide.Complete()) << wide.Error();
  EXPECT_EQ(wide.Root()->Children()[0].Text(), "x");
  // With no encoding in the declaration, the bytes are read as UTF-8.
  EXPECT_EQ(platform::XmlDocument::Parse("<?xml version=\"1.0\"?><r>é</r>").Root()->Text(), "é")
      << "UTF-8 by default";
}

TEST(ItemPicture, OnlyAWholeJpegOfASaneSizeIsTaken) {
  const std::string html = "<html><body>404</body></html>";
  EXPECT_THROW(platform::DecodeJpeg(html), platform::PictureError);
  // A 40 x 30 picture encoded in memory gives a valid JPEG to cut and to patch.
  const std::string jpeg = platform::EncodeJpeg(platform::Image(40, 30, 0xFF336699));
  EXPECT_EQ(platform::DecodeJpeg(jpeg).width, 40);
  EXPECT_THROW(platform::DecodeJpeg(jpeg.substr(0, jpeg.size() / 2)), platform::PictureError)
      << "a picture cut short";
  // A header that announces 20000 x 20000 pixels is refused before any pixel is allocated.
  std::string huge = jpeg;
  // This is the baseline start-of-frame marker. After it come a two-byte length and one precision
  // byte, then the height at offsets 5 and 6 and the width at 7 and 8, big-endian.
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // 20000 splits into a high byte of 78 and a low byte of 32.
  huge[sof + 5] = static_cast<char>(20000 >> 8);
  huge[sof + 6] = static_cast<char>(20000 & 0xFF);
  huge[sof + 7] = static_cast<char>(20000 >> 8);
  huge[sof + 8] = static_cast<char>(20000 & 0xFF);
  try {
    platform::DecodeJpeg(huge);
    FAIL() << "a 20000 x 20000 picture must be refused";
  } catch (const platform::PictureError& e) {
    // The refusal message names the announced size.
    EXPECT_NE(std::string(e.what()).find("20000 x 20000"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace marvis
