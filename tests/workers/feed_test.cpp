// The announcement feed as the fetcher reads it.
#include <gtest/gtest.h>

#include "platform/common/codepage.h"
#include "platform/common/xml_document.h"
#include "workers/get_gonggao.h"

namespace marvis {
namespace {

// kept lists the expected (ggType, ggUrl) pairs in feed order.
struct FeedCase {
  const char* label;
  std::string feed;
  std::vector<std::pair<std::string, std::string>> kept;  // type, Url
};

TEST(AnnouncementFeed, TheFirstTwoItemsOfTheDocumentElement) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  // Only ggItem elements directly under the root count, and only the first two. Names compare
  // exactly, and a repeated child overwrites the earlier one. Text is kept as is, spaces included,
  // and a missing Url stays empty.
  const FeedCase kCases[] = {
      {"three items: the first two",
       xml + "<gg><ggItem><type>1</type><Url>a</Url></ggItem><ggItem><type>2</type>"
             "<Url>b</Url></ggItem><ggItem><type>3</type><Url>c</Url></ggItem></gg>",
       {{"1", "a"}, {"2", "b"}}},
      {"an item nested below another element is not one",
       xml + "<gg><list><ggItem><type>9</type></ggItem></list><ggItem><type>1</type>"
             "<Url>a</Url></ggItem></gg>",
       {{"1", "a"}}},
      {"\"URL\" is not \"Url\"; the last of a name wins; attributes are not read",
       xml + "<gg><ggItem kind=\"7\"><type>1</type><URL>x</URL><type> 2 </type></ggItem></gg>",
       {{" 2 ", ""}}},
      {"a malformed second item keeps the first",
       xml + "<gg><ggItem><type>1</type><Url>a</Url></ggItem><ggItem><type>2</ty></ggItem></gg>",
       {{"1", "a"}}},
      {"texts come out in the program's code page, also from a GBK feed",
       "<?xml version=\"1.0\" encoding=\"gb2312\"?><gg><ggItem><type>1</type>"
       "<Url>http://s/\xB9\xAB\xB8\xE6</Url></ggItem></gg>",
       {{"1", "http://s/\xB9\xAB\xB8\xE6"}}},
      {"no items", xml + "<gg><other/></gg>", {}},
  };
  for (const FeedCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const platform::XmlDocument feed = platform::XmlDocument::Parse(c.feed);
    // Even the malformed feed yields a root, and the walk reads what was parsed before the error.
    ASSERT_NE(feed.Root(), nullptr) << feed.Error();
    std::vector<std::unique_ptr<TGetXmlGonggao>> list;
    ReadFeed(*feed.Root(), list);
    // Sizes are checked first, so the loop never indexes past either list.
    ASSERT_EQ(list.size(), c.kept.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i]->ggType, c.kept[i].first);
      EXPECT_EQ(list[i]->ggUrl, c.kept[i].second);
    }
  }
}

TEST(AnnouncementFeed, TenThousandItemsKeepTwoAndAWrongEncodingStaysReadable) {
  std::string feed = "<gg>";
  // Of ten thousand items, only the first two are kept, so the second one's type is "1".
  for (int i = 0; i < 10000; ++i)
    feed += "<ggItem><type>" + std::to_string(i) + "</type><Url>u</Url></ggItem>";
  feed += "</gg>";
  std::vector<std::unique_ptr<TGetXmlGonggao>> list;
  ReadFeed(*platform::XmlDocument::Parse(feed).Root(), list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->ggType, "1");
  // GBK bytes in a feed that says nothing of its encoding: not UTF-8, so the parser fails or
  // replaces them; the walk must not crash either way.
  const platform::XmlDocument wrong =
      platform::XmlDocument::Parse("<gg><ggItem><Url>\xB9\xAB</Url></ggItem></gg>");
  list.clear();
  // The parse may give no root at all, so the walk runs only when there is one.
  if (wrong.Root()) ReadFeed(*wrong.Root(), list);
  EXPECT_LE(list.size(), 1u);
}

}  // namespace
}  // namespace marvis
