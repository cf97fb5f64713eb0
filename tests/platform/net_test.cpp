// The platform's network services: address encoding, XML from an address, URL download.
#include <gtest/gtest.h>

#include "platform/common/http_transport.h"
#include "platform/common/url_download.h"
#include "platform/common/xml_document.h"
#include "support/local_server.h"
#include "support/sandbox.h"

namespace marvis::platform {
namespace {

// A space becomes %20, and the bytes \xB7 and \xB5 are escaped one to one as %B7%B5.
TEST(SendableUrl, EncodesWhatARequestLineCannotCarry) {
  EXPECT_EQ(SendableUrl("http://h/r?timestamp=2011-02-03 07:05:09&nick=\xB7\xB5"),
            "http://h/r?timestamp=2011-02-03%2007:05:09&nick=%B7%B5");
  // The %20 already in the path is kept and not escaped again. Quote, angle brackets, backslash,
  // caret, backquote, braces and bar are escaped.
  EXPECT_EQ(SendableUrl("http://h/a%20b?x=\"<>\\^`{|}\""),
            "http://h/a%20b?x=%22%3C%3E%5C%5E%60%7B%7C%7D%22");
  // The characters + & / = and ? pass unchanged.
  EXPECT_EQ(SendableUrl("http://h/p?q=a+b&c=d/e"), "http://h/p?q=a+b&c=d/e");
}

TEST(XmlDocument, ExposesNamesChildrenInOrderAndText) {
  XmlDocument doc = XmlDocument::Parse(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n  <a>one</a>\n  <b "
      "x=\"1\">t<c>wo</c></b>\n"
      "  <![CDATA[cdata]]>\n  <!-- comment -->\n</root>");
  ASSERT_TRUE(doc.Complete()) << doc.Error();
  const XmlNode& root = *doc.Root();
  EXPECT_EQ(root.Name(), "root");
  // The three children are a, b and the CDATA section. The declaration, the comment and the white
  // space add none.
  ASSERT_EQ(root.Children().size(), 3u) << "white space between elements is no node";
  EXPECT_EQ(root.Children()[0].Name(), "a");
  EXPECT_EQ(root.Children()[0].Text(), "one");
  // b's text joins its own "t" with child c's "wo".
  EXPECT_EQ(root.Children()[1].Text(), "two");
  EXPECT_FALSE(root.Children()[2].IsElement());
  EXPECT_EQ(root.Children()[2].Text(), "cdata");

  XmlDocument empty = XmlDocument::Parse("<response>\n  \n</response>");
  ASSERT_TRUE(empty.Complete());
  EXPECT_TRUE(empty.Root()->Children().empty());
}

// The input stops inside the second ggItem. Complete() is false, yet the tree read before the
// error stays under Root().
TEST(XmlDocument, AMalformedDocumentKeepsWhatWasReadBeforeTheError) {
  XmlDocument doc = XmlDocument::Parse("<list><ggItem><type>1</type></ggItem><ggItem><type>2</ty");
  EXPECT_FALSE(doc.Complete());
  ASSERT_NE(doc.Root(), nullptr);
  ASSERT_GE(doc.Root()->Children().size(), 1u);
  EXPECT_EQ(doc.Root()->Children()[0].Text(), "1");
  // Input with no element at all leaves no root.
  EXPECT_EQ(XmlDocument::Parse("not xml at all").Root(), nullptr);
}

class NetServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    // /old.xml redirects here, and /gone answers 404 with an HTML body. /package.zip serves
    // payload_ through the captured this.
    s.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<ggList><ggItem><type>1</type><Url>http://x/</Url></ggItem></ggList>",
                      "text/xml");
    });
    s.Get("/old.xml",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/feed.xml"); });
    s.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>not here</html>", "text/html");
    });
    s.Get("/package.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload_, "application/zip");
    });
    server_.Start();
  }
  test::LocalServer server_;
  test::Sandbox sandbox_;
  // 3 << 20 gives 3145728 'z' bytes, then "end": 3145731 bytes, enough to arrive as several
  // pieces.
  const std::string payload_ = std::string(3 << 20, 'z') + "end";
};

TEST_F(NetServiceTest, LoadsXmlFromAnAddress) {
  for (const char* path : {"/feed.xml", "/old.xml"}) {
    XmlDocument doc = LoadXmlFromUrl(server_.Url(path));
    ASSERT_TRUE(doc.Complete()) << path << ": " << doc.Error();
    // The first ggItem's second child is Url.
    EXPECT_EQ(doc.Root()->Children()[0].Children()[1].Text(), "http://x/");
  }
  XmlDocument missing = LoadXmlFromUrl(server_.Url("/gone"));
  EXPECT_FALSE(missing.Complete());
  // The body of the 404 page is not parsed as the document.
  EXPECT_EQ(missing.Root(), nullptr) << "an error page is not the document";
  // Port 1 on loopback is expected to have no listener.
  EXPECT_FALSE(LoadXmlFromUrl("http://127.0.0.1:1/x").Complete());
}

TEST_F(NetServiceTest, DownloadsToAFileWithProgress) {
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  auto file = sandbox_ / "renova.bug";
  int32_t rc = DownloadToFile(server_.Url("/package.zip"), file, [&](uint64_t now, uint64_t total) {
    reports.emplace_back(now, total);
    return true;
  });
  ASSERT_EQ(rc, kDownloadOk);
  EXPECT_EQ(test::ReadFile(file), payload_);
  // The first report is (0, 0), before any data. The last reports the full size as both done and
  // total. The amount done never falls between reports.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front(), (std::pair<uint64_t, uint64_t>{0, 0}));
  EXPECT_EQ(reports.back(), (std::pair<uint64_t, uint64_t>{payload_.size(), payload_.size()}));
  for (size_t i = 1; i < reports.size(); ++i)
    EXPECT_GE(reports[i].first, reports[i - 1].first);
}

TEST_F(NetServiceTest, DownloadFailuresLeaveNoFile) {
  struct Case {
    const char* label;
    std::string url;
    // The number of progress calls answered true before the first false.
    int stop_after_reports;  // -1: never stop
    int32_t expected;
  };
  const Case kCases[] = {
      {"404", server_.Url("/gone"), -1, kDownloadNotFound},
      {"no server", "http://127.0.0.1:1/x", -1, kDownloadCannotConnect},
      {"stopped before the first report", server_.Url("/package.zip"), 0, kDownloadAborted},
      {"stopped while data arrives", server_.Url("/package.zip"), 2, kDownloadAborted},
  };
  for (const Case& c : kCases) {
    auto file = sandbox_ / "renova.bug";
    int reports = 0;
    int32_t rc = DownloadToFile(c.url, file, [&](uint64_t, uint64_t) {
      // With 0, the first call already returns false, since 0 < 0 fails. With 2, calls one and two
      // return true and the third false.
      return c.stop_after_reports < 0 || reports++ < c.stop_after_reports;
    });
    EXPECT_EQ(rc, c.expected) << c.label;
    // No file remains after any failure, whether the server, the connection or the callback caused
    // it.
    EXPECT_FALSE(std::filesystem::exists(file)) << c.label;
  }
}

}  // namespace
}  // namespace marvis::platform
