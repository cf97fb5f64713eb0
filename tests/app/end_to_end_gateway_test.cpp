// The real pieces end to end: st.dat and the key configuration made by the deployment code,
// the fixed configuration read from the archive, the key configuration fetched over HTTP,
// the request signed by the client's code, and the reference site's gateway checking it.
#include <gtest/gtest.h>

#include "app/common.h"
#include "facilities/archive/zip_file.h"
#include "facilities/http/http_client.h"
#include "platform/common/xml_document.h"
#include "support/sandbox.h"
#include "support/site_process.h"

namespace marvis {
namespace {

// The answer's item id, or the error code of an error answer.
std::string Answer(const std::string& url) {
  platform::XmlDocument document = platform::LoadXmlFromUrl(url);
  if (!document.Complete() || !document.Root()) return "no document";
  const platform::XmlNode& root = *document.Root();
  if (root.Name() == "error_response")
    for (const platform::XmlNode& child : root.Children())
      if (child.Name() == "code") return "error " + child.Text();
  for (const platform::XmlNode& items : root.Children())
    for (const platform::XmlNode& item : items.Children())
      for (const platform::XmlNode& field : item.Children())
        if (field.Name() == "num_iid") return field.Text();
  return "empty";
}

TEST(EndToEnd, TheGatewayAcceptsWhatTheClientSigns) {
  test::Sandbox sandbox;
  test::SiteProcess site({"--stdat", (sandbox / "st.dat").string()});
  TZipFile archive(sandbox / "st.dat");
  TCommon common(sandbox.root().string() + "/", &archive);
  ASSERT_EQ(common.HomePage, site.Home());
  EXPECT_EQ(common.GatewayBase, site.Home());

  THttpClient client;
  client.HandleRedirects = true;
  platform::MemoryStream stream;
  client.GetToStream(common.AppkeyUrl, stream);
  common.LoadAppKeys(stream);
  ASSERT_EQ(common.AppCount, 2);

  // Every key of the configuration gets through, whichever the pick.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Answer(common.BuildConvertRequest("38516274190")), "38516274190");
  EXPECT_EQ(Answer(common.BuildConvertRequest("999")), "empty")
      << "an item without rebate: the empty root";

  std::string url = common.BuildConvertRequest("38516274190");
  size_t sign = url.find("&sign=") + 6;
  url[sign] = url[sign] == 'A' ? 'B' : 'A';
  EXPECT_EQ(Answer(url).substr(0, 6), "error ") << "one changed byte of the signature is refused";

  common.OuterCode = "1234";  // after login the user id travels along, signed as well
  EXPECT_EQ(Answer(common.BuildConvertRequest("38516274190")), "38516274190");
}

}  // namespace
}  // namespace marvis
