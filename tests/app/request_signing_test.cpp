/*
 * Tests how the convert request is signed: the digested text built from the secret and the sorted,
 * stripped parameter strings, and the MD5 signature. It also tests the address that carries the
 * parameters in their own order, and the helpers for sorting, URL encoding, MD5 and timestamps.
 * Fixed times come from At, so results do not depend on the clock.
 */
#include "app/request_signing.h"

#include <gtest/gtest.h>

#include "facilities/crypto/md5.h"

namespace marvis {
namespace {

// Builds a broken-down time with the usual std::tm offsets: years counted from 1900 and months
// from zero.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The requested fields exactly as the signer writes them, leading comma included.
const char kFields[] =
    ",title,pic_url,price,click_url,num_iid,commission,commission_rate,commission_num,commission_"
    "volume";

TEST(RequestSigning, DigestedTextAndSignatureForFixedValues) {
  // The nick "designer" shows that stripping removes every "sign" from the digested copy, leaving
  // "deer", while the address keeps the nick whole; the item id is trimmed to 123 in both.
  SignedRequest r = SignConvertRequest("http://gw.test", "12345678", "abcdef", "designer", " 123 ",
                                       "soft", At(2011, 2, 3, 7, 5, 9));
  // Written out by hand from the signing rules: the secret, then the sorted stripped strings.
  const std::string expected = std::string("abcdef") + "app_key12345678" + "fields" + kFields +
                               "formatxml" + "methodtaobao.taobaoke.items.convert" + "nickdeer" +
                               "num_iids123" + "outer_codesoft" + "timestamp2011-02-03 07:05:09" +
                               "v2.0";
  EXPECT_EQ(r.digested_text, expected);
  // The signature is the seventh entry of the parameter list.
  EXPECT_EQ(r.params[6], "&sign=E2C97BC8F2D9C46DBBC0E1BFC34C84E5");  // MD5 of the text above
  EXPECT_EQ(r.url, std::string("http://gw.test/router/rest?app_key=12345678&fields=") + kFields +
                       "&format=xml&method=taobao.taobaoke.items.convert&nick=designer&num_iids=123"
                       "&sign=E2C97BC8F2D9C46DBBC0E1BFC34C84E5&timestamp=2011-02-03 "
                       "07:05:09&v=2.0&outer_code=soft")
      << "the nick is carried whole, the list keeps its order";
  // Neither the "=" of each pair nor the sign parameter reaches the digest.
  EXPECT_EQ(r.digested_text.find('='), std::string::npos);
  EXPECT_EQ(r.digested_text.find("sign"), std::string::npos);
}

TEST(RequestSigning, EdgeCasesOfTheStrippingAndSorting) {
  // A value with "Z#" reaches both the address and the digest with "&" in its place.
  SignedRequest z =
      SignConvertRequest("http://gw", "k", "s", "aZ#b", "1", "soft", At(2011, 2, 3, 19, 5, 0));
  EXPECT_NE(z.url.find("&nick=a&b&"), std::string::npos) << z.url;
  EXPECT_NE(z.digested_text.find("nicka&b"), std::string::npos) << z.digested_text;
  EXPECT_NE(z.url.find("timestamp=2011-02-03 19:05:00"), std::string::npos) << "24-hour clock";

  SignedRequest empty =
      SignConvertRequest("http://gw", "", "", "", "1", "soft", At(2011, 2, 3, 7, 5, 9));
  // 13 is the length of "app_keyfields", and sizeof counts kFields's terminating zero, hence the
  // minus one. With key, secret and nick empty, the text opens directly with the app_key and
  // fields strings.
  EXPECT_EQ(empty.digested_text.substr(0, 13 + sizeof kFields - 1),
            std::string("app_keyfields") + kFields)
      << "empty key, secret and nick";
}

TEST(RequestSigning, SortingTheStrippedCopyIsAscending) {
  std::vector<std::string> list = {"v2.0", "timestamp1", "num_iids5", "nickx",
                                   "",     "app_keyk",   "formatxml", "fields,a"};
  SortParams(list);
  // Plain ascending byte order: the empty string first, then app_key before fields.
  EXPECT_EQ(list, (std::vector<std::string>{"", "app_keyk", "fields,a", "formatxml", "nickx",
                                            "num_iids5", "timestamp1", "v2.0"}));
}

TEST(RequestSigning, UrlEncodeAndMd5) {
  struct Case {
    std::string text;
    bool plus;
    const char* encoded;
  };
  // Every byte is percent-encoded in uppercase hex, letters included, and a space becomes + only
  // when plus is set.
  const Case kCases[] = {{"abc", true, "%61%62%63"},
                         {" ", true, "+"},
                         {" ", false, "%20"},
                         {"", true, ""},
                         {"\xE4\xB8\xAD a", true, "%E4%B8%AD+%61"}};
  for (const Case& c : kCases)
    EXPECT_EQ(UrlEncode(c.text, c.plus), c.encoded) << c.text;
  EXPECT_EQ(MD5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(RequestSigning, Timestamps) {
  EXPECT_EQ(RequestTimestamp(At(2011, 2, 3, 7, 5, 9)), "2011-02-03 07:05:09");
  EXPECT_EQ(RequestTimestamp(At(2011, 2, 3, 19, 5, 0)), "2011-02-03 19:05:00");
}

}  // namespace
}  // namespace marvis
