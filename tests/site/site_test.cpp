// The reference site run as a process and spoken to over HTTP as the client and the updater
// speak to it: the paths they rely on, the values the account worker cuts out of the user
// pages, the gateway's signature check, the deployment files, and every fault kind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nettle/md5.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "facilities/archive/stdat_password.h"
#include "facilities/archive/zip_archiver.h"
#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"
#include "platform/common/codepage.h"
#include "platform/common/profile.h"
#include "platform/common/stream.h"
#include "support/sandbox.h"
#include "support/site_process.h"

namespace marvis {
namespace {

using platform::Utf8ToGbk;
using test::SiteProcess;
using Clock = std::chrono::steady_clock;

// The secret that the gateway pairs with key 21000001. SignedRequest digests with it, and the key
// configuration test checks that the site publishes it encrypted.
constexpr std::string_view kSecret1 = "5d8aeb07778254abafc94d58eee6d5e7";  // key 21000001
// The leading comma is part of the value, both in the query that Target builds and in the text
// that DigestedText spells out.
constexpr std::string_view kFields =
    ",title,pic_url,price,click_url,num_iid,commission,commission_rate,commission_num,"
    "commission_volume";

// Upper-case hex via "%02X", giving 32 characters. The gateway refuses a lower-case sign, while
// GetLogin accepts a lower-case password digest.
std::string Md5Hex(std::string_view bytes) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, sizeof digest, digest);
  std::string hex;
  char two[3];
  for (uint8_t byte : digest) {
    std::snprintf(two, sizeof two, "%02X", byte);
    hex += two;
  }
  return hex;
}

// Every byte as "%XX", the way the client encodes form and query values.
std::string EncodeAll(std::string_view bytes) {
  // Encodes every byte, ASCII letters included, so "ab" becomes "%61%62". The cast to unsigned
  // char keeps bytes above 0x7F at two hex digits instead of sign-extending them.
  std::string out;
  char three[4];
  for (char c : bytes) {
    std::snprintf(three, sizeof three, "%%%02X", static_cast<unsigned char>(c));
    out += three;
  }
  return out;
}

// Formats the time as "YYYY-MM-DD HH:MM:SS" (19 characters) in the local zone; SignedRequest
// splits it at the space, which is at index 10.
std::string LocalTime(std::time_t when) {
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&when));
  return text;
}

// Sends `request` byte for byte and returns all the site sends until it closes.
std::string RawExchange(int port, const std::string& request) {
  // A raw socket lets targets with backslashes go out unchanged and lets the test read the whole
  // head, status line included.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  // The 5-second receive time-out ends the read loop with -1 if the site keeps the connection
  // open.
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string received;
  // A failed connect or a short send also returns "", the same as a site that sent nothing.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    ssize_t got;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0)
      received.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return received;
}

std::string RawGet(int port, const std::string& target) {
  // "Connection: close" makes the site end the connection after one answer, so RawExchange returns
  // without waiting for the time-out.
  return RawExchange(port,
                     "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// Width and height from the first start-of-frame segment; {0, 0} when there is none.
std::pair<int, int> JpegSize(const std::string& jpeg) {
  // Walks the segments from just after the start-of-image marker at offset 2. Each segment's
  // big-endian length at at+2 counts its own two length bytes, so the next marker is at
  // at+2+length. In an SOF0–SOF2 segment the height is at at+5 and the width at at+7, and the
  // width is returned first.
  auto byte = [&](size_t at) { return static_cast<unsigned char>(jpeg[at]); };
  // at+9 < size keeps every byte the loop body reads, up to at+8, inside the string. The loop also
  // stops at the first position that does not hold 0xFF.
  for (size_t at = 2; at + 9 < jpeg.size() && byte(at) == 0xFF;
       at += 2 + (byte(at + 2) << 8 | byte(at + 3))) {
    if (byte(at + 1) >= 0xC0 && byte(at + 1) <= 0xC2)
      return {byte(at + 7) << 8 | byte(at + 8), byte(at + 5) << 8 | byte(at + 6)};
  }
  return {0, 0};
}

// The account worker's reading of a user page: 1-based byte positions in the GBK page.
struct GbkPage {
  std::string bytes;

  // Markers are written in UTF-8 and converted to GBK before the search, so all positions and
  // lengths are GBK byte counts. A missing marker gives 0.
  long Pos(std::string_view utf8_marker) const {
    size_t at = bytes.find(Utf8ToGbk(utf8_marker));
    return at == std::string::npos ? 0 : static_cast<long>(at) + 1;
  }
  std::string Cut(long start, long count) const {
    // A count of zero or less, or a start past the end, gives "". substr shortens a count that
    // runs past the end.
    if (count <= 0 || start > static_cast<long>(bytes.size())) return {};
    return bytes.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  }
  // Cut(Pos(A) + length of A, Pos(B) - Pos(A) - length of A)
  std::string Between(std::string_view a, long a_length, std::string_view b) const {
    // For example, "<EM class=red>" is 14 bytes; if it is found at position 100, the cut starts at
    // 114 and stops just before B.
    return Cut(Pos(a) + a_length, Pos(b) - Pos(a) - a_length);
  }
};

// All tests in the suite share one site process. SetUp clears faults, so a fault set by one test
// never reaches the next.
class SiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = std::make_unique<SiteProcess>(); }
  static void TearDownTestSuite() { site_.reset(); }
  void SetUp() override { site_->ClearFaults(); }

  static httplib::Client Client() {
    httplib::Client client("127.0.0.1", site_->Port());
    client.set_url_encode(false);  // targets go out exactly as written
    // Five seconds is also the limit the slow-client test relies on for its normal request.
    client.set_read_timeout(5);
    return client;
  }

  static std::string Home() { return site_->Home(); }

  // Returns the session cookie ("MARVISSESSION=...") of an accepted login, or "".
  static std::string LogIn(std::string_view utf8_name, std::string_view password_bytes) {
    // An accepted login is recognised by "center.php" in the body. The cookie is cut at the first
    // ';' so that only name=value remains, ready for a Cookie header.
    auto result = Client().Post(
        "/user/checklogin.php",
        "username=" + EncodeAll(utf8_name) + "&password=" + EncodeAll(password_bytes) + "&",
        "application/x-www-form-urlencoded");
    if (!result || result->body.find("center.php") == std::string::npos) return {};
    std::string cookie = result->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
  }

  static std::unique_ptr<SiteProcess> site_;
};

// The definition of the static member; it stays null outside the suite's set-up and tear-down.
std::unique_ptr<SiteProcess> SiteTest::site_;

// The cases show that static paths match regardless of case, accept backslashes written raw or as
// %5C, and ignore a query. Unknown paths and items get an HTML 404.
TEST_F(SiteTest, EveryPathAnswersAsTheProgramsRelyOn) {
  struct Case {
    const char* target;
    int status;
    const char* content_type;
    const char* needle;  // in the body
  };
  const Case kCases[] = {
      {"/SoftConfig/renova/Beta.txt", 200, "text/plain", "v2.1 Build 300\r\n2026-12-1\r\n"},
      {"/SOFTCONFIG/RENOVA/BETA.TXT?t=1", 200, "text/plain", "v2.1 Build 300"},
      {"/SoftConfig/renova/renova.zip", 200, "application/zip", "PK\x03\x04"},
      {"/softconfig/SysMsg/gg.xml", 200, "text/xml", "<ggList>"},
      {"\\SoftConfig\\SysMsg\\Msg.html", 200, "text/html", "十二月返利活动"},
      {"/%5Csoftconfig%5Chelp%5Chelp.html", 200, "text/html", "使用帮助"},
      {"/SoftConfig/hotshop/hotshop1.html", 200, "text/html",
       "/s.click.demo-market.test/t?e=38516274190&amp;pid=mm_47109365_0_0"},
      {"\\softconfig\\hgshop\\index.html", 200, "text/html",
       "/detail.demo-mall.test/item.htm?spm=a1z10&amp;id=43105827640"},
      {"/SoftConfig/SysMsg/notice-2026-12.html", 200, "text/html", "十二月返利活动"},
      {"/user/register.php", 200, "text/html", "注册"},
      {"/user/getpassword.php", 200, "text/html", "找回密码"},
      {"/fx.php?fTag=1234_41872045563", 200, "text/html", "张三 向您推荐"},
      {"/fx.php?fTag=0_0", 200, "text/html", "已经下架"},
      {"/www.demo-market.test/", 200, "text/html",
       "/item.demo-market.test/item.htm?id=38516274190"},
      {"/item.demo-market.test/item.htm?id=38516274190&ali_trackid=2:mm_47109365_0_0:1", 200,
       "text/html", "夏季新款碎花连衣裙"},
      {"/detail.demo-mall.test/item.htm?spm=a1z10&id=43105827640", 200, "text/html",
       "家用多功能料理机"},
      {"/item.demo-market.test/item.htm?id=1", 404, "text/html", "</html>"},
      {"/pic/36620918427.jpg", 200, "image/jpeg", "\xFF\xD8\xFF"},
      {"/pic/36620918427.png", 404, "text/html", "</html>"},
      {"/no/such/page.php", 404, "text/html", "</html>"},
  };
  for (const Case& c : kCases) {
    // RawGet is used here so that backslash targets go out as written and the status line and
    // Content-Type can be read from the raw head.
    std::string answer = RawGet(site_->Port(), c.target);
    size_t head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << c.target;
    std::string head = answer.substr(0, head_end), body = answer.substr(head_end + 4);
    // Only the status number is compared, not the reason phrase that follows it.
    EXPECT_TRUE(head.starts_with("HTTP/1.1 " + std::to_string(c.status))) << c.target << "\n"
                                                                          << head;
    EXPECT_NE(head.find(std::string("Content-Type: ") + c.content_type), std::string::npos)
        << c.target << "\n"
        << head;
    EXPECT_NE(body.find(c.needle), std::string::npos) << c.target;
  }
  // The marketplace's own pages never carry the affiliate's PID: only the entry link does.
  auto front = Client().Get("/www.demo-market.test/");
  ASSERT_TRUE(front);
  EXPECT_EQ(front->body.find("mm_47109365_0_0"), std::string::npos);
}

TEST_F(SiteTest, EntryLinkLeadsToTheItemPageCarryingThePid) {
  // httplib does not follow redirects unless told to, so the 302 itself is seen. Its Location is
  // absolute under Home() and carries the PID in ali_trackid.
  auto result = Client().Get("/s.click.demo-market.test/t?e=38516274190&pid=mm_47109365_0_0");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 302);
  EXPECT_EQ(
      result->get_header_value("Location"),
      Home() + "/item.demo-market.test/item.htm?id=38516274190&ali_trackid=2:mm_47109365_0_0:1");
}

TEST_F(SiteTest, ItemPicturesAreJpegsOfTwoSizesAndDifferPerItem) {
  auto small = Client().Get("/pic/38516274190.jpg");
  // The "_b.jpg" suffix selects the large picture: 310 pixels square against 160 for the plain
  // name.
  auto large = Client().Get("/pic/38516274190.jpg_b.jpg");
  auto other = Client().Get("/pic/40233167815.jpg");
  ASSERT_TRUE(small && large && other);
  EXPECT_EQ(JpegSize(small->body), std::make_pair(160, 160));
  EXPECT_EQ(JpegSize(large->body), std::make_pair(310, 310));
  EXPECT_NE(small->body, other->body);
}

TEST_F(SiteTest, LoginTakesTheNameInUtf8AndThePasswordInGbk) {
  struct Case {
    const char* what;
    std::string name, password;
    bool accepted;
  };
  // A name sent in GBK fails, and a password sent in UTF-8 fails, so each field has exactly one
  // accepted encoding.
  const Case kCases[] = {
      {"Chinese name, GBK password", "张三", Utf8ToGbk("密码123"), true},
      {"ASCII name and password", "lisi", "lisi2026", true},
      {"name in GBK", Utf8ToGbk("张三"), Utf8ToGbk("密码123"), false},
      {"password in UTF-8", "张三", "密码123", false},
      {"wrong password", "lisi", "lisi2025", false},
      {"unknown user", "wangwu", "lisi2026", false},
  };
  // An accepted login sets 32 lower-case hex digits with "Path=/". A rejected one must not match,
  // and an absent header ("") never matches.
  const std::regex kCookie("MARVISSESSION=[0-9a-f]{32}; Path=/");
  for (const Case& c : kCases) {
    auto result =
        Client().Post("/user/checklogin.php",
                      "username=" + EncodeAll(c.name) + "&password=" + EncodeAll(c.password) + "&",
                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, 200) << c.what;
    EXPECT_EQ(result->body.find("center.php") != std::string::npos, c.accepted) << c.what;
    std::string cookie = result->get_header_value("Set-Cookie");
    EXPECT_EQ(std::regex_match(cookie, kCookie), c.accepted) << c.what << ": " << cookie;
  }
}

TEST_F(SiteTest, UserPagesCarryTheValuesTheAccountWorkerCutsOut) {
  struct Case {
    const char* name;
    std::string password;
    const char* show_name;
    const char* level_pic;
    const char* balance;
    const char* withdrawn;
    int id;
  };
  const Case kCases[] = {
      {"张三", Utf8ToGbk("密码123"), "张三", "/images/v2.gif", "12.50", "3.00", 1234},
      {"lisi", "lisi2026", "李四", "/images/v3.gif", "156.80", "420.00", 2048},
  };
  for (const Case& c : kCases) {
    std::string cookie = LogIn(c.name, c.password);
    ASSERT_FALSE(cookie.empty()) << c.name;
    auto center = Client().Get("/user/center.php", {{"Cookie", cookie}});
    auto recom = Client().Get("/user/tuiguang_url.php", {{"Cookie", cookie}});
    ASSERT_TRUE(center && recom) << c.name;

    GbkPage page{Utf8ToGbk(center->body)};
    // 10 is the GBK length of "<H4>您好：": four ASCII bytes plus three two-byte characters.
    std::string show_name = page.Between("<H4>您好：", 10, "欢迎您回来!　</H4>");
    // Removes each full-width comma, which is two bytes in GBK, from the cut name.
    for (size_t at; (at = show_name.find(Utf8ToGbk("，"))) != std::string::npos;)
      show_name.erase(at, 2);
    EXPECT_EQ(show_name, Utf8ToGbk(c.show_name)) << c.name;
    // 22 is 10 bytes for "会员等级：" plus 12 for `<img src="..`; the next 14 bytes are exactly
    // "/images/v2.gif".
    EXPECT_EQ(page.Cut(page.Pos("会员等级：<img src=\"..") + 22, 14), c.level_pic) << c.name;
    // The balance is the first "<EM class=red>" on the page, since Pos finds only the first
    // occurrence; the marker is 14 bytes long.
    EXPECT_EQ(page.Between("<EM class=red>", 14, "</EM> 元"), c.balance) << c.name;
    // 26 is 12 GBK bytes for "您已经提现：" plus the 14-byte "<EM class=red>".
    EXPECT_EQ(page.Between("您已经提现：<EM class=red>", 26, "</EM> 元&"), c.withdrawn) << c.name;

    GbkPage links{Utf8ToGbk(recom->body)};
    // The marker is 33 bytes. The other 13 bytes of the 46 skip the page's text up to the link, so
    // the cut starts exactly at the link.
    std::string link = links.Between("<input id=\"recom_qq\" class=\"text\"", 46,
                                     "\" type=\"text\" style=\" float:none\" />");
    EXPECT_EQ(link, Home() + "/?rec=" + std::to_string(c.id)) << c.name;
  }
}

TEST_F(SiteTest, UserPagesNeedTheSessionOfALogin) {
  const char* kMarker = "<EM class=red>";
  for (const char* cookie : {"", "MARVISSESSION=0123456789abcdef0123456789abcdef"}) {
    httplib::Headers headers;
    // An empty entry sends no Cookie header at all; the other sends a well-formed session that was
    // never issued.
    if (*cookie) headers.emplace("Cookie", cookie);
    for (const char* page : {"/user/center.php", "/user/tuiguang_url.php"}) {
      auto result = Client().Get(page, headers);
      ASSERT_TRUE(result) << page;
      EXPECT_EQ(result->body.find(kMarker), std::string::npos) << page << " " << cookie;
      EXPECT_EQ(result->body.find("recom_qq"), std::string::npos) << page << " " << cookie;
      EXPECT_NE(result->body.find("请先登录"), std::string::npos) << page;
    }
  }
  // A client that follows a redirect posts the login form to the centre page again.
  auto reposted = Client().Post("/user/center.php", "username=lisi&password=lisi2026",
                                "application/x-www-form-urlencoded");
  ASSERT_TRUE(reposted);
  EXPECT_NE(reposted->body.find(kMarker), std::string::npos);
  EXPECT_TRUE(reposted->get_header_value("Set-Cookie").starts_with("MARVISSESSION="));
}

// The gateway's request, with the values of the fields the tests vary.
struct GatewayRequest {
  std::string app_key = "21000001";
  std::string method = "taobao.taobaoke.items.convert";
  std::string format = "xml";
  std::string v = "2.0";
  std::string nick = "%B7%B5%C0%FBdesigner";  // "返利designer" in GBK
  std::string num_iids = "38516274190";
  std::string timestamp;  // as it goes into the address
  std::string sign;

  std::string Target() const {
    return "/router/rest?app_key=" + app_key + "&fields=" + std::string(kFields) +
           "&format=" + format + "&method=" + method + "&nick=" + nick + "&num_iids=" + num_iids +
           "&sign=" + sign + "&timestamp=" + timestamp + "&v=" + v + "&outer_code=soft";
  }
};

// The text the client digests for the default request at `time`, written out: the secret, then
// each name and value without "=", "&" and "sign" ("designer" loses its "sign"), by name.
std::string DigestedText(std::string_view secret, std::string_view key, std::string_view time,
                         std::string_view item = "38516274190") {
  // The digest goes by name, so outer_code comes between num_iids and timestamp even though it is
  // last in the address. The nick appears as raw GBK bytes and the time with a real space.
  return std::string(secret) + "app_key" + std::string(key) +
         "fields,title,pic_url,price,click_url,num_iid,commission,commission_rate,"
         "commission_num,commission_volume"
         "formatxml"
         "methodtaobao.taobaoke.items.convert"
         "nick\xB7\xB5\xC0\xFB"
         "deer"
         "num_iids" +
         std::string(item) +
         "outer_codesoft"
         "timestamp" +
         std::string(time) + "v2.0";
}

// The timestamp goes into the address as the date, "%20", then the time, while the digest takes
// the time with its space. The item goes into both num_iids and the digest.
GatewayRequest SignedRequest(std::time_t when, std::string_view item = "38516274190") {
  GatewayRequest request;
  std::string time = LocalTime(when);
  request.num_iids = item;
  request.timestamp = time.substr(0, 10) + "%20" + time.substr(11);
  request.sign = Md5Hex(DigestedText(kSecret1, request.app_key, time, item));
  return request;
}

// When the answer is not an error document, the whole answer is returned in the message, so a
// failed comparison shows what came back.
std::string ErrorCode(const std::string& answer) {
  std::smatch match;
  static const std::regex kError(
      R"(^<\?xml version="1.0" encoding="utf-8"\?><error_response><code>(\d+)</code><msg>[^<]+</msg></error_response>$)");
  return std::regex_match(answer, match, kError) ? match[1].str() : "no error answer: " + answer;
}

TEST_F(SiteTest, GatewayAnswersARequestSignedByHand) {
  auto result = Client().Get(SignedRequest(std::time(nullptr)).Target());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  // The whole body is compared exactly, with the '&' in the click address escaped as "&amp;".
  EXPECT_EQ(result->body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><taobaoke_items_convert_response>"
            "<taobaoke_items list=\"true\"><taobaoke_item><click_url>" +
                Home() +
                "/s.click.demo-market.test/t?e=38516274190&amp;pid=mm_47109365_0_0</click_url>"
                "<commission>9.03</commission><num_iid>38516274190</num_iid><pic_url>" +
                Home() +
                "/pic/38516274190.jpg</pic_url><price>129.00</price>"
                "<title>夏季新款碎花连衣裙 收腰显瘦</title></taobaoke_item></taobaoke_items>"
                "</taobaoke_items_convert_response>");
}

TEST_F(SiteTest, GatewayRejectsWhatItCannotTrust) {
  std::time_t now = std::time(nullptr);
  // Each case starts from a valid request signed at the same `now` and changes one thing, so
  // exactly one check can fail.
  auto changed = [&](auto change) {
    GatewayRequest request = SignedRequest(now);
    change(request);
    return request;
  };
  struct Case {
    const char* what;
    GatewayRequest request;
    const char* code;
  };
  // The cases map the codes: 26 for a sign that does not match the values (case-sensitive, and
  // covering num_iids), 24 for the time, 25 for an unknown key even when it is correctly signed,
  // and 21, 22 and 23 for method, version and format.
  const Case kCases[] = {
      {"one byte of the sign", changed([](auto& r) { r.sign.back() ^= 1; }), "26"},
      {"sign in lower case", changed([](auto& r) {
         for (char& c : r.sign)
           c = static_cast<char>(std::tolower(c));
       }),
       "26"},
      {"one byte of a value", changed([](auto& r) { r.nick[1] = 'C'; }), "26"},
      {"another item under the same sign", changed([](auto& r) { r.num_iids = "40233167815"; }),
       "26"},
      {"stale time, signed", SignedRequest(now - 11 * 60), "24"},
      {"time with + for the space", changed([](auto& r) { r.timestamp[10] = '+'; }), "24"},
      {"unknown key, signed", changed([&](auto& r) {
         r.app_key = "29999999";
         r.sign = Md5Hex(DigestedText(kSecret1, r.app_key, LocalTime(now)));
       }),
       "25"},
      {"other method", changed([](auto& r) { r.method = "taobao.taobaoke.items.get"; }), "21"},
      {"other version", changed([](auto& r) { r.v = "1.0"; }), "22"},
      {"other format", changed([](auto& r) { r.format = "json"; }), "23"},
  };
  for (const Case& c : kCases) {
    auto result = Client().Get(c.request.Target());
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, 200) << c.what;
    EXPECT_EQ(ErrorCode(result->body), c.code) << c.what;
  }
}

TEST_F(SiteTest, GatewayGivesTheEmptyRootForAnItemWithoutRebate) {
  // An item without commission and an unknown item both get the empty root element rather than an
  // error.
  for (const char* item : {"40917736602" /* no commission */, "11111111111" /* unknown */}) {
    auto result = Client().Get(SignedRequest(std::time(nullptr), item).Target());
    ASSERT_TRUE(result) << item;
    EXPECT_EQ(result->body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
              "<taobaoke_items_convert_response></taobaoke_items_convert_response>")
        << item;
  }
}

TEST_F(SiteTest, GetLoginOpensAccountPagesWithTheMd5OfTheGbkPassword) {
  // The password travels as the MD5 of its GBK bytes. Upper or lower case is accepted, the MD5 of
  // the UTF-8 bytes fails, and the name is accepted in either UTF-8 or GBK.
  const std::string md5 = Md5Hex(Utf8ToGbk("密码123"));
  std::string lower = md5;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(c));
  const std::string name = EncodeAll("张三");
  struct Case {
    std::string query;
    const char* needle;
  };
  const Case kCases[] = {
      {"username=" + name + "&password=" + md5 + "&Type=dingdan", "我的订单"},
      {"username=" + name + "&password=" + md5 + "&Type=member", "会员资料"},
      {"username=" + name + "&password=" + md5 + "&Type=tixian", "提现记录"},
      {"username=" + name + "&password=" + lower + "&Type=zhmx", "账户明细"},
      {"username=" + EncodeAll(Utf8ToGbk("张三")) + "&password=" + md5 + "&Type=member",
       "会员资料"},
      {"username=" + name + "&password=" + md5 + "&Type=Sreach&keyword=" + EncodeAll("碎花") + "+" +
           EncodeAll("连衣裙"),
       "共找到 1 件"},
      {"username=" + name + "&password=" + md5 + "&Type=Sreach&keyword=" + EncodeAll("没有"),
       "共找到 0 件"},
      {"username=" + name + "&password=" + Md5Hex("密码123") + "&Type=member", "登录失败"},
      {"username=lisi&password=" + md5 + "&Type=member", "登录失败"},
  };
  for (const Case& c : kCases) {
    // The path with backslashes goes out unchanged because Client() turns URL encoding off. Type
    // picks the account page, and the search keywords are joined by '+'.
    auto result = Client().Get("\\User\\GetLogin.php?" + c.query);
    ASSERT_TRUE(result) << c.query;
    EXPECT_EQ(result->status, 200) << c.query;
    EXPECT_NE(result->body.find(c.needle), std::string::npos) << c.query;
  }
}

TEST_F(SiteTest, GoItemRedirectsToTheAddressInBase64) {
  struct Case {
    const char* base64;
    int status;
    const char* location;
  };
  // The raw and percent-encoded forms of the same value lead to the same address. A non-http
  // address, an undecodable value and an empty value get 400 and no Location.
  const Case kCases[] = {
      // "+", "/" and "=" stand in the address as they are.
      {"aHR0cDovL3Nob3AudGVzdC9pdGVtLmh0bT9xPT4+Pj8/PyZpZD0xMg==", 302,
       "http://shop.test/item.htm?q=>>>???&id=12"},
      {"aHR0cDovL3Nob3AudGVzdC9pdGVtLmh0bT9xPT4%2BPj8%2FPyZpZD0xMg%3D%3D", 302,
       "http://shop.test/item.htm?q=>>>???&id=12"},
      {"ZnRwOi8vc2hvcC50ZXN0Lw==", 400, ""},  // ftp://shop.test/
      {"bm90*YmFzZTY0", 400, ""},
      {"", 400, ""},
  };
  for (const Case& c : kCases) {
    auto result = Client().Get(std::string("/kGoItem.php?url=") + c.base64);
    ASSERT_TRUE(result) << c.base64;
    EXPECT_EQ(result->status, c.status) << c.base64;
    EXPECT_EQ(result->get_header_value("Location"), c.location) << c.base64;
  }
}

TEST_F(SiteTest, AnnouncementFeedPointsAtPagesOfTheSite) {
  auto feed = Client().Get("/softconfig/SysMsg/gg.xml");
  ASSERT_TRUE(feed);
  EXPECT_TRUE(feed->body.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ggList>"));
  // Only items with exactly a type followed by a Url are counted; there must be two, with types
  // "1" and "2".
  std::regex item("<ggItem><type>([^<]*)</type><Url>([^<]*)</Url></ggItem>");
  std::vector<std::pair<std::string, std::string>> items;
  for (std::sregex_iterator it(feed->body.begin(), feed->body.end(), item), end; it != end; ++it)
    items.emplace_back((*it)[1], (*it)[2]);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].first, "1");
  EXPECT_EQ(items[1].first, "2");
  for (const auto& [type, url] : items) {
    ASSERT_TRUE(url.starts_with(Home() + "/")) << url;
    // Stripping Home() leaves the path, which must answer 200 on this same site.
    auto page = Client().Get(url.substr(Home().size()));
    ASSERT_TRUE(page) << url;
    EXPECT_EQ(page->status, 200) << url;
  }
}

TEST_F(SiteTest, KeyConfigurationCarriesTheKeysEncryptedAndTheKeywordInGbk) {
  auto result = Client().Get("/SoftConfig/key.ini");
  ASSERT_TRUE(result);
  auto profile = platform::Profile::FromText(result->body);
  // Zero-initialised and then filled by GetKey. The key and secret entries are encrypted with this
  // server key, while KeyWord is stored as raw GBK.
  TCipherKey server{};
  TServerKey().GetKey(server);
  EXPECT_EQ(profile.ReadInteger("config", "AppCount", 0), 2);
  EXPECT_EQ(profile.ReadString("config", "KeyWord", ""), Utf8ToGbk("连衣裙"));
  EXPECT_EQ(profile.ReadString("config", "Shop_Fan", ""), "0.75");
  EXPECT_EQ(profile.ReadString("config", "MyPid", ""), "mm_47109365_0_0");
  EXPECT_EQ(DecryptValue(profile.ReadString("config", "App_Key1", ""), server), "21000001");
  EXPECT_EQ(DecryptValue(profile.ReadString("config", "App_Secre1", ""), server), kSecret1);
  EXPECT_EQ(DecryptValue(profile.ReadString("config", "App_Key2", ""), server), "21000002");
}

// Extracts the ZIP archive `bytes` with the client's reader and returns name -> content.
std::map<std::string, std::string> ReadArchive(const std::string& bytes,
                                               const std::string& password) {
  // The archive is written to a file because the archiver opens by file name. Folder entries are
  // skipped, and each file is extracted into memory.
  test::Sandbox sandbox;
  test::WriteFile(sandbox / "archive.zip", bytes);
  TZipArchiver zip;
  zip.FileName = sandbox / "archive.zip";
  zip.Password = password;
  zip.OpenArchive(TFileOpenMode::ReadDenyNone);
  std::map<std::string, std::string> files;
  for (const TZipEntry& entry : zip.Entries()) {
    if (entry.IsFolder()) continue;
    platform::MemoryStream stream;
    EXPECT_TRUE(zip.ExtractToStream(entry.Name, stream)) << entry.Name;
    files[entry.Name] = stream.Bytes();
  }
  return files;
}

TEST_F(SiteTest, UpdatePackageIsAZipUnderThePackagePassword) {
  auto result = Client().Get("/SoftConfig/renova/renova.zip");
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->body.starts_with("PK\x03\x04"));
  // The package opens with this password and holds three files.
  auto files = ReadArchive(result->body, "pondrevy");
  EXPECT_EQ(files.size(), 3u);
  EXPECT_TRUE(files.count("demo-update/data/sample.ini"));
}

TEST(SiteOptions, DataPackageFolderAndStdatShapeTheSite) {
  test::Sandbox sandbox;
  // The data file sets the product, the market domains, the PID, the version and the items. The
  // package folder becomes renova.zip, and --stdat names where the site writes the client's data
  // archive.
  test::WriteFile(sandbox / "data.json", R"({
    "product": "测试返利", "nick": "test_nick",
    "version": {"text": "v9.9 Build 999", "date": "2030-1-2"},
    "pid": "mm_1_2_3",
    "market": {"domain": "shop.example", "mall_domain": "mall.example",
               "front_host": "www.shop.example"},
    "apps": [{"key": "77", "secret": "s"}],
    "items": [{"id": "5", "title": "测试商品", "price": "1.00", "commission": "0.10"}]
  })");
  test::WriteFile(sandbox / "package" / "renova.exe", "new updater");
  test::WriteFile(sandbox / "package" / "skin" / "fMain.ini", "[form]");
  SiteProcess site({"--data", (sandbox / "data.json").string(), "--package-dir",
                    (sandbox / "package").string(), "--stdat", (sandbox / "st.dat").string()});
  httplib::Client client("127.0.0.1", site.Port());

  auto version = client.Get("/SoftConfig/renova/Beta.txt");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->body, "v9.9 Build 999\r\n2030-1-2\r\n");
  auto entry = client.Get("/s.click.shop.example/t?e=5&pid=mm_1_2_3");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->get_header_value("Location"),
            site.Home() + "/item.shop.example/item.htm?id=5&ali_trackid=2:mm_1_2_3:1");

  auto package = client.Get("/SoftConfig/renova/renova.zip");
  ASSERT_TRUE(package);
  auto files = ReadArchive(package->body, "pondrevy");
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"renova.exe", "new updater"},
                                                       {"skin/fMain.ini", "[form]"}}));

  auto config = platform::Profile::FromText(
      ReadArchive(test::ReadFile(sandbox / "st.dat"), BuildStdatPassword())["config.ini"]);
  TCipherKey client_key{};
  TClientKey().GetKey(client_key);
  EXPECT_EQ(config.ReadString("config", "AppName", ""), Utf8ToGbk("测试返利"));
  EXPECT_EQ(DecryptValue(config.ReadString("config", "NickName", ""), client_key), "test_nick");
  EXPECT_EQ(DecryptValue(config.ReadString("config", "HomePage", ""), client_key), site.Home());
  EXPECT_EQ(DecryptValue(config.ReadString("config", "AppkeyUrl", ""), client_key),
            site.Home() + "/SoftConfig/key.ini");
  EXPECT_EQ(config.ReadString("config", "GatewayBase", ""), site.Home());
  EXPECT_EQ(config.ReadString("config", "MarketDomain", ""), "shop.example");
  EXPECT_EQ(config.ReadString("config", "MallDomain", ""), "mall.example");
  EXPECT_EQ(config.ReadString("config", "FrontPageHost", ""), "www.shop.example");
}

// A site of its own: the suite's shared site must keep answering the demo version.
TEST(SitePublishing, ANewVersionIsServedFromThenOn) {
  // A site of its own, so that publishing a version does not reach the suite's shared site.
  SiteProcess site;
  httplib::Client client("127.0.0.1", site.Port());
  auto beta = [&] {
    auto result = client.Get("/SoftConfig/renova/Beta.txt");
    return result ? result->body : "no answer";
  };
  ASSERT_EQ(beta(), "v2.1 Build 300\r\n2026-12-1\r\n");

  site.PublishVersion("v2.2 Build 400", "2027-1-1");
  EXPECT_EQ(beta(), "v2.2 Build 400\r\n2027-1-1\r\n");
  // As "curl -d" sends it: spaces as they are.
  auto curl_like = client.Post("/_site/version", "text=v2.3 Build 500&date=2027-2-2",
                               "application/x-www-form-urlencoded");
  ASSERT_TRUE(curl_like);
  EXPECT_EQ(curl_like->status, 200);
  EXPECT_EQ(beta(), "v2.3 Build 500\r\n2027-2-2\r\n");

  // No version text, or a line break that would add lines to the file.
  for (const char* body :
       {"date=2027-3-3", "text=v2.4%0D%0AInjected&date=2027-3-3", "text=v2.4&date=2027-3-3%0A"}) {
    auto result = client.Post("/_site/version", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << body;
    EXPECT_EQ(result->status, 400) << body;
  }
  // Publishing accepts only POST; a GET gets 405.
  auto get = client.Get("/_site/version?text=v9");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(beta(), "v2.3 Build 500\r\n2027-2-2\r\n") << "a refused version changes nothing";
}

TEST(SitePublishing, APackageFolderIsPackedAnewAndExtractsWithItsModes) {
  test::Sandbox sandbox;
  auto folder = sandbox / "release";
  test::WriteFile(folder / "renova", "new updater");
  test::WriteFile(folder / "skin" / "fMain.ini", "[form]");
  ASSERT_EQ(chmod((folder / "renova").c_str(), 0755), 0);
  ASSERT_EQ(chmod((folder / "skin" / "fMain.ini").c_str(), 0644), 0);
  SiteProcess site;
  httplib::Client client("127.0.0.1", site.Port());

  site.PublishPackage(folder.string());
  auto package = client.Get("/SoftConfig/renova/renova.zip");
  ASSERT_TRUE(package);
  test::WriteFile(sandbox / "renova.zip", package->body);
  // A fixed umask of 022 leaves 0755 and 0644 intact, so the mode checks do not depend on the
  // runner's umask; the old mask is restored right after extraction.
  const mode_t saved = umask(022);
  TZipArchiver zip;
  zip.FileName = sandbox / "renova.zip";
  zip.Password = "pondrevy";
  zip.OpenArchive(TFileOpenMode::ReadDenyNone);
  zip.BaseDir = sandbox / "installed";
  TExtractSummary summary = zip.ExtractFiles("*.*", 10431, "");
  umask(saved);
  // The folder holds two files, and both are extracted.
  EXPECT_EQ(summary.Extracted, 2);
  EXPECT_EQ(test::ReadFile(sandbox / "installed" / "renova"), "new updater");
  auto mode = [&](const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Masking with 07777 keeps the permission bits and drops the file-type bits.
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(sandbox / "installed" / "renova"), 0755u);
  EXPECT_EQ(mode(sandbox / "installed" / "skin" / "fMain.ini"), 0644u);

  // A folder the site cannot pack, or one named relative to wherever the site runs, leaves the
  // package as it was.
  for (const std::string& dir : {(sandbox / "missing").string(), std::string("release")}) {
    // Both a missing folder and a relative name are refused with 400, and the package served
    // afterwards is byte for byte the earlier one.
    auto refused = client.Post("/_site/package", httplib::Params{{"dir", dir}});
    ASSERT_TRUE(refused) << dir;
    EXPECT_EQ(refused->status, 400) << dir;
  }
  auto again = client.Get("/SoftConfig/renova/renova.zip");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, package->body);
}

TEST(SiteOptions, BadDataStopsTheSiteWithAReason) {
  test::Sandbox sandbox;
  // The item lacks "title", so the site exits with 1 and names the missing field. A port that is
  // not a number exits with 2.
  test::WriteFile(sandbox / "data.json", R"({"items": [{"id": "5"}]})");
  auto result = test::RunCommand(std::string(MARVIS_SITE_EXE) + " --port 0 --data " +
                                     test::ShellQuote((sandbox / "data.json").string()),
                                 true);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("needs \"title\""), std::string::npos) << result.output;
  EXPECT_EQ(test::RunCommand(std::string(MARVIS_SITE_EXE) + " --port x 2>/dev/null").exit_code, 2);
}

// ---- faults and log ----

TEST_F(SiteTest, DelayAndStallHoldTheAnswerBack) {
  auto normal = Client().Get("/softconfig/help/help.html");
  ASSERT_TRUE(normal);

  // A delay holds the whole answer for at least the given milliseconds and leaves the body
  // unchanged.
  site_->SetFault("/softconfig/help/help.html", "delay", "400");
  auto start = Clock::now();
  auto delayed = Client().Get("/softconfig/help/help.html");
  ASSERT_TRUE(delayed);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(delayed->body, normal->body);

  // Set through a backslash, mixed-case path, the stall still applies to the lower-case slash
  // path. It sends part of the body within 300 ms and finishes no earlier than 600 ms.
  site_->SetFault("\\SoftConfig\\Help\\help.html", "stall", "600");
  std::string body;
  Clock::time_point first_bytes;
  start = Clock::now();
  auto stalled = Client().Get(
      "/softconfig/help/help.html", [](const httplib::Response&) { return true; },
      [&](const char* data, size_t size) {
        if (body.empty()) first_bytes = Clock::now();
        body.append(data, size);
        return true;
      });
  ASSERT_TRUE(stalled);
  EXPECT_LT(first_bytes - start, std::chrono::milliseconds(300));  // part of the body first
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_EQ(body, normal->body);
}

TEST_F(SiteTest, StatusAndHtmlFaultsReplaceTheAnswer) {
  for (int status : {404, 500}) {
    // A status fault answers with that status and a body containing its number.
    site_->SetFault("/SoftConfig/renova/Beta.txt", "status", std::to_string(status));
    auto result = Client().Get("/SoftConfig/renova/Beta.txt");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, status);
    EXPECT_NE(result->body.find(std::to_string(status)), std::string::npos);
  }
  // An html fault answers 200 with an HTML page in place of the picture.
  site_->SetFault("/pic/38516274190.jpg_b.jpg", "html");
  auto picture = Client().Get("/pic/38516274190.jpg_b.jpg");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(picture->body.starts_with("<!DOCTYPE html>"));

  site_->ClearFaults();
  auto cleared = Client().Get("/SoftConfig/renova/Beta.txt");
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->status, 200);
  EXPECT_EQ(cleared->body, "v2.1 Build 300\r\n2026-12-1\r\n");
}

TEST_F(SiteTest, RedirectLoopSendsTheSameTargetBackAndCounts) {
  const std::string target = "/SoftConfig/renova/renova.zip?try=1";
  for (int round = 0; round < 2; ++round) {
    site_->SetFault("/softconfig/renova/renova.zip", "redirect-loop");  // setting resets the count
    for (int n = 1; n <= 3; ++n) {
      auto result = Client().Get(target);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 302);
      // The Location is the requested target itself, query included, and the body counts the
      // redirects: 1, 2, 3. Setting the fault again restarts the count, so both rounds begin at 1.
      EXPECT_EQ(result->get_header_value("Location"), target);
      EXPECT_EQ(result->body, "redirect " + std::to_string(n));
    }
  }
}

TEST_F(SiteTest, TruncateAnnouncesTheFullLengthAndSendsHalf) {
  auto normal = Client().Get("/softconfig/SysMsg/gg.xml");
  ASSERT_TRUE(normal);
  site_->SetFault("/softconfig/SysMsg/gg.xml", "truncate");
  std::string answer = RawGet(site_->Port(), "/softconfig/SysMsg/gg.xml");
  size_t head_end = answer.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << answer;
  // Content-Length announces the full length, but only the first half (rounded down) of the body
  // follows, so an httplib client reports a failure.
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(normal->body.size()) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(answer.substr(head_end + 4), normal->body.substr(0, normal->body.size() / 2));
  EXPECT_FALSE(Client().Get("/softconfig/SysMsg/gg.xml"));  // a client sees a broken answer
}

TEST_F(SiteTest, MalformedXmlIsTheStartOfTheAnswerCutInsideATag) {
  auto normal = Client().Get("/softconfig/SysMsg/gg.xml");
  ASSERT_TRUE(normal);
  site_->SetFault("/softconfig/SysMsg/gg.xml", "malformed-xml");
  auto broken = Client().Get("/softconfig/SysMsg/gg.xml");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 200);
  ASSERT_LT(broken->body.size(), normal->body.size());
  EXPECT_TRUE(normal->body.starts_with(broken->body));
  // The last '<' comes after the last '>', so the cut answer ends inside a tag and is longer than
  // half the normal one.
  EXPECT_GT(broken->body.rfind('<'), broken->body.rfind('>'));  // ends inside a tag
  EXPECT_GT(broken->body.size(), normal->body.size() / 2);
}

TEST_F(SiteTest, CloseAnswersNothingAndTheSiteGoesOn) {
  site_->SetFault("/router/rest", "close");
  // A close fault sends no bytes at all, while other paths keep answering 200.
  EXPECT_EQ(RawGet(site_->Port(), "/router/rest?method=x"), "");
  EXPECT_FALSE(Client().Get("/router/rest"));
  auto other = Client().Get("/SoftConfig/renova/Beta.txt");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
}

TEST_F(SiteTest, FaultsNeedAKnownKindAndNeverTouchTheControlPaths) {
  // An unknown kind, a delay without milliseconds and a status of 42 all throw. A close fault on
  // /_site/log does not stop Log from working.
  EXPECT_THROW(site_->SetFault("/", "explode"), std::runtime_error);
  EXPECT_THROW(site_->SetFault("/", "delay"), std::runtime_error);  // needs milliseconds
  EXPECT_THROW(site_->SetFault("/", "status", "42"), std::runtime_error);
  site_->SetFault("/_site/log", "close");
  EXPECT_NO_THROW(site_->Log());
}

TEST_F(SiteTest, ANormalRequestIsAnsweredWhileFortySlowClientsDrip) {
  // Forty connections that send their request one header byte at a time, a byte a second:
  // fewer than the library's read time-out apart, so none of them is ever cut off by it. The
  // drip starts with the first connection, so that none goes quiet while the others connect.
  std::mutex mutex;
  // The mutex guards `slow` while the drip thread iterates over it, and the condition variable
  // wakes that thread for stop.
  std::condition_variable stop_cv;
  bool stop = false;
  std::vector<int> slow;
  std::thread drip([&] {
    std::unique_lock lock(mutex);
    // wait_for returns false after each second without a stop, and each such second sends one byte
    // on every connection. MSG_DONTWAIT keeps a full send buffer from blocking the thread while it
    // holds the lock.
    while (!stop_cv.wait_for(lock, std::chrono::seconds(1), [&] { return stop; }))
      for (int fd : slow)
        (void)send(fd, "E", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  });
  for (int i = 0; i < 40; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(site_->Port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The first byte goes out right after connect, and the descriptor is added under the lock, so
    // the drip reaches each connection from then on.
    EXPECT_EQ(send(fd, "G", 1, MSG_NOSIGNAL), 1);
    std::lock_guard lock(mutex);
    slow.push_back(fd);
  }

  // The normal request runs while all forty connections are still open and dripping, and it must
  // be answered within Client()'s 5-second read time-out.
  auto answer = Client().Get("/SoftConfig/renova/Beta.txt");
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  stop_cv.notify_all();
  drip.join();
  for (int fd : slow)
    close(fd);
  ASSERT_TRUE(answer) << "no answer within the client's read time-out";
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "v2.1 Build 300\r\n2026-12-1\r\n");
}

TEST_F(SiteTest, BodiesAndHeadsHaveALimit) {
  struct Case {
    std::string request;
    const char* status;
  };
  // 1048577 bytes is one more than 1 MiB and gets 413, while a 70000-byte header line gets 431.
  const Case kCases[] = {
      {"POST /user/checklogin.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
       "application/octet-stream\r\nContent-Length: 1048577\r\n\r\n",
       "HTTP/1.1 413 "},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(70000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431 "},
  };
  for (const Case& c : kCases) {
    std::string answer = RawExchange(site_->Port(), c.request);
    EXPECT_TRUE(answer.starts_with(c.status)) << c.status << ": " << answer.substr(0, 80);
  }
  auto log = Client().Get("/_site/log");
  ASSERT_TRUE(log);
  // After the refused requests, the log header reports that no entries were dropped.
  EXPECT_EQ(log->get_header_value("X-Site-Log-Dropped"), "0");
}

TEST_F(SiteTest, LogRecordsMethodTargetAndCookie) {
  Client().Get("/SoftConfig/renova/Beta.txt?v=1");
  Client().Post("/user/checklogin.php", {{"Cookie", "MARVISSESSION=abc; other=1"}},
                "username=lisi&password=x", "application/x-www-form-urlencoded");
  RawGet(site_->Port(), "\\softconfig\\help\\help.html");
  site_->SetFault("/", "status", "500");  // control requests stay out of the log
  // Each line is the method, the target exactly as sent (backslashes and query included) and the
  // whole Cookie header, or "-" when there is none. The SetFault call, a control request, does not
  // appear.
  EXPECT_EQ(site_->Log(), (std::vector<std::string>{
                              "GET /SoftConfig/renova/Beta.txt?v=1 cookie=-",
                              "POST /user/checklogin.php cookie=MARVISSESSION=abc; other=1",
                              "GET \\softconfig\\help\\help.html cookie=-",
                          }));
  site_->ClearFaults();
  // ClearFaults empties the request log as well.
  EXPECT_TRUE(site_->Log().empty());
}

}  // namespace
}  // namespace marvis
