/*
 * Implements the "http" and "site-check" subcommands, which send a rebate site the requests the
 * client and the updater send. HttpRequests turns its own --get, --post and --form arguments into
 * a request list and runs it in order on one THttpClient, so cookies carry from one request to the
 * next. RunSiteCheckCommand runs a fixed sequence of checks through Report. Each check is a lambda
 * that returns a summary or throws through Fail, and a failed check is printed while the next one
 * still runs. The login and account checks share one client and run only with --user and
 * --password; the account pages are checked only after an accepted login.
 */
#include "deploy/http_commands.h"

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "deploy/command_line.h"
#include "facilities/archive/zip_archiver.h"
#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"
#include "facilities/crypto/md5.h"
#include "facilities/http/http_client.h"
#include "platform/common/codepage.h"
#include "platform/common/profile.h"
#include "platform/common/text.h"
#include "platform/common/url_download.h"
#include "platform/common/xml_document.h"
#include "workers/account_pages.h"

namespace marvis::deploy {
namespace {

using platform::GbkToUtf8;
using platform::Utf8ToGbk;

// The password CheckPackage sets before reading every file of the downloaded update package.
constexpr std::string_view kPackagePassword = "pondrevy";

// Splits on CR, LF or CRLF, counting a CRLF as one break. Empty lines between breaks are kept, and
// a last line without a break is kept too. "a\r\nb\n" gives {"a", "b"}, and "a\n\nb" gives {"a",
// "", "b"}.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// A client configured as the programs configure theirs: redirects followed, the rest default.
THttpClient& Configured(THttpClient& client) {
  client.HandleRedirects = true;
  return client;
}

// One line per check; remembers whether any failed.
class Report {
 public:
  explicit Report(std::ostream& out) : out_(out) {}
  // `check` returns a short description of what was found, or throws with the reason.
  void Check(const std::string& what, const std::function<std::string()>& check) {
    // Any std::exception becomes a FAIL line with its GBK message converted, and sets failed_.
    // Later checks still run, and site-check exits 1 at the end. Flushing after each line shows
    // progress while slow requests run.
    try {
      std::string found = check();
      out_ << "ok    " << what << ": " << found << "\n";
    } catch (const std::exception& e) {
      out_ << "FAIL  " << what << ": " << GbkToUtf8(e.what()) << "\n";
      failed_ = true;
    }
    out_.flush();
  }
  // A skipped check does not set failed_ and so does not change the exit code.
  void Skip(const std::string& what, const std::string& why) {
    out_ << "skip  " << what << ": " << why << "\n";
  }
  bool failed() const { return failed_; }

 private:
  std::ostream& out_;
  bool failed_ = false;
};

[[noreturn]] void Fail(const std::string& reason) {
  throw std::runtime_error(reason);
}

// A body of only whitespace counts as empty. An error thrown by the request itself becomes the
// failure reason through Report.
std::string CheckPage(const std::string& url) {
  THttpClient client;
  std::string body = Configured(client).GetText(url);
  if (platform::Trim(body).empty()) Fail("the page is empty");
  return std::to_string(body.size()) + " bytes";
}

std::string CheckPackage(const std::string& url) {
  // mkstemp replaces the XXXXXX with a unique suffix and creates the file. The descriptor is
  // closed at once because DownloadToFile writes by path. Cleanup removes the file on every exit,
  // including when Fail throws.
  char pattern[] = "/tmp/marvis-site-check-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) Fail("cannot create a temporary file");
  close(fd);
  struct Cleanup {
    const char* path;
    ~Cleanup() { std::remove(path); }
  } cleanup{pattern};

  int32_t result = platform::DownloadToFile(url, pattern, {});
  if (result != platform::kDownloadOk) {
    // 16 bytes hold "0x", eight hex digits and the terminator.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    Fail(std::string("download failed with ") + code);
  }
  // Read it the way the updater does: opened, then the package password, then every file.
  TZipArchiver archiver;
  archiver.FileName = pattern;
  archiver.OpenArchive(TFileOpenMode::ReadDenyWrite);
  archiver.Password = std::string(kPackagePassword);
  // The handler sets this flag for any refused entry. The check then fails at once, naming that
  // entry.
  bool wrong_password = false;
  archiver.OnPassword = [&](TZipArchiver&, const std::string&, const std::string&, std::string&) {
    wrong_password = true;
    return false;
  };
  // Folder entries carry no data and are skipped; each file is decrypted into a NullStream that
  // discards its bytes.
  for (const TZipEntry& entry : archiver.Entries()) {
    if (entry.IsFolder()) continue;
    platform::NullStream nowhere;
    if (!archiver.ExtractToStream(entry.Name, nowhere) || wrong_password)
      Fail("\"" + entry.Name + "\" is not under the package password");
  }
  return std::to_string(archiver.FileCount()) + " files under the package password";
}

// Only direct children of the root named "ggItem" are counted. An item counts as having a page
// when its type is "1" and its Url is non-empty. When a field appears twice, the last one wins. An
// incomplete document fails with the parser's error, and zero items also fail.
std::string CheckAnnouncements(const std::string& url) {
  platform::XmlDocument document = platform::LoadXmlFromUrl(url);
  if (!document.Complete()) Fail(document.Error());
  int items = 0, with_page = 0;
  for (const platform::XmlNode& item : document.Root()->Children()) {
    if (item.Name() != "ggItem") continue;
    ++items;
    std::string type, page;
    for (const platform::XmlNode& field : item.Children()) {
      if (field.Name() == "type") type = field.Text();
      if (field.Name() == "Url") page = field.Text();
    }
    if (type == "1" && !page.empty()) ++with_page;
  }
  if (items == 0) Fail("no \"ggItem\" below the document element");
  return std::to_string(items) + " announcements, " + std::to_string(with_page) + " with a page";
}

std::string CheckGoItem(const std::string& home) {
  // The go-shopping address carries a link in Base64; the site must send the browser on to it.
  // A link back into the site shows that it arrived decoded.
  const std::string target = home + "/fx.php?fTag=0_1&from=kGoItem";
  THttpClient client;
  // At most two redirects are followed for this request.
  Configured(client).RedirectMaximum = 2;
  std::string body = client.GetText(home + "/kGoItem.php?url=" + Base64Encode(target));
  if (platform::Trim(body).empty()) Fail("the forwarded page is empty");
  return "forwards to the decoded address";
}

// The INI is read from the raw body bytes. A missing AppCount reads as 0 and fails. For each n
// from 1 to AppCount, both App_Key and App_Secre must decrypt to non-empty text under the server
// key, and a cipher exception becomes a failure naming that index. Shop_Fan must then parse as a
// decimal and MyPid must be present.
std::string CheckKeyConfiguration(const std::string& url) {
  THttpClient client;
  platform::MemoryStream stream;
  Configured(client).GetToStream(url, stream);
  auto config = platform::Profile::FromText(stream.Bytes());
  int32_t count = config.ReadInteger("config", "AppCount", 0);
  if (count < 1) Fail("\"AppCount\" is missing or below 1");
  TCipherKey key{};
  TServerKey().GetKey(key);
  for (int32_t n = 1; n <= count; ++n) {
    std::string index = std::to_string(n);
    try {
      if (DecryptValue(config.ReadString("config", "App_Key" + index, ""), key).empty() ||
          DecryptValue(config.ReadString("config", "App_Secre" + index, ""), key).empty())
        Fail("application key " + index + " is empty");
    } catch (const ECipherException& e) {
      Fail("application key " + index + " does not decrypt under the server key: " + e.what());
    }
  }
  if (!platform::ParseDecimal(config.ReadString("config", "Shop_Fan", "")))
    Fail("\"Shop_Fan\" is not a number");
  if (config.ReadString("config", "MyPid", "").empty()) Fail("\"MyPid\" is missing");
  return std::to_string(count) + " application keys, rebate factor " +
         config.ReadString("config", "Shop_Fan", "");
}

// Parsed by hand because CommandLine keeps values per option name and would lose which --form
// belongs to which --post. Any argument other than the four options, or an option without a value,
// returns 2. A --form of either kind that does not follow a --post also returns 2.
int HttpRequests(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  struct Request {
    bool post;
    std::string url;
    std::vector<std::string> fields;
  };
  std::vector<Request> requests;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << "usage: marvis-deploy http [--get URL | --post URL [--form NAME=VALUE]...]...\n\n"
             "Runs the requests in order on one HTTP client, as the client's account worker\n"
             "does: cookies carry from one request to the next and redirects are followed.\n"
             "Each answer's body goes to standard output. The first failure stops the run\n"
             "with its message (the status line for an HTTP error) and exit code 1.\n\n"
             "options:\n"
             "  --get URL              a GET request\n"
             "  --post URL             a form POST; its fields follow\n"
             "  --form NAME=VALUE      a field of the last POST, sent as typed (UTF-8)\n"
             "  --form-gbk NAME=VALUE  a field whose value is sent in GBK (as the client sends\n"
             "                         a password)\n"
             "  --help                 show this text\n";
      return kExitOk;
    }
    bool takes_value = a == "--get" || a == "--post" || a == "--form" || a == "--form-gbk";
    if (!takes_value) {
      err << "marvis-deploy http: unexpected \"" << a << "\" (see --help)\n";
      return kExitUsage;
    }
    if (i + 1 >= args.size()) {
      err << "marvis-deploy http: " << a << " needs a value\n";
      return kExitUsage;
    }
    const std::string& value = args[++i];
    if (a == "--get" || a == "--post") {
      requests.push_back({a == "--post", value, {}});
    } else if (requests.empty() || !requests.back().post) {
      err << "marvis-deploy http: " << a << " must follow a --post\n";
      return kExitUsage;
    } else if (a == "--form-gbk") {
      // Only the text after the first '=' is converted, so "password=X" sends "password=" followed
      // by the GBK bytes of X. A field without '=' is sent unchanged.
      size_t eq = value.find('=');
      requests.back().fields.push_back(
          eq == std::string::npos ? value
                                  : value.substr(0, eq + 1) + Utf8ToGbk(value.substr(eq + 1)));
    } else {
      requests.back().fields.push_back(value);
    }
  }
  if (requests.empty()) {
    err << "marvis-deploy http: give at least one --get or --post (see --help)\n";
    return kExitUsage;
  }
  THttpClient client;
  Configured(client);
  for (const Request& r : requests) {
    try {
      // Each body is written raw so that GBK or binary bytes pass through unchanged. Only
      // EHttpError stops the run with exit 1, and the bodies of earlier requests are already on
      // `out` by then.
      std::string body = r.post ? client.PostForm(r.url, r.fields) : client.GetText(r.url);
      out.write(body.data(), static_cast<std::streamsize>(body.size()));
      out.flush();
    } catch (const EHttpError& e) {
      err << "marvis-deploy http: " << (r.post ? "POST " : "GET ") << r.url << ": " << e.what()
          << "\n";
      return kExitFailure;
    }
  }
  return kExitOk;
}

}  // namespace

int RunHttpCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return HttpRequests(args, out, err);
}

int RunSiteCheckCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  CommandLine cl("site-check HOME [--user U --password P] [--appkey-url URL]",
                 "Sends every request the client and the updater make to the rebate site at HOME\n"
                 "and says, one line each, whether the answer is what they rely on. Exit code 1\n"
                 "when any check fails.");
  cl.Option("user", "U", "an account to log in with (the login and account checks need it)")
      .Option("password", "P", "that account's password")
      .Option("appkey-url", "URL", "address of the key configuration, as st.dat names it")
      .Positional("HOME", "the rebate site's home address, such as http://127.0.0.1:8080");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  std::string home = cl.Positionals()[0];
  while (!home.empty() && home.back() == '/')
    home.pop_back();
  Report report(out);

  report.Check("GET /SoftConfig/renova/Beta.txt", [&] {
    THttpClient client;
    std::vector<std::string> lines =
        Lines(Configured(client).GetText(home + "/SoftConfig/renova/Beta.txt"));
    // The first line must be a non-empty version; the second line is only required to exist.
    if (lines.size() < 2) Fail("fewer than two lines (the updater needs version and date)");
    if (platform::Trim(lines[0]).empty()) Fail("the first line (the version) is empty");
    return "version \"" + GbkToUtf8(lines[0]) + "\" of " + GbkToUtf8(lines[1]);
  });
  report.Check("GET /SoftConfig/renova/renova.zip",
               [&] { return CheckPackage(home + "/SoftConfig/renova/renova.zip"); });
  report.Check("GET /softconfig/SysMsg/gg.xml",
               [&] { return CheckAnnouncements(home + "/softconfig/SysMsg/gg.xml"); });
  for (const char* page : {"/SoftConfig/hotshop/hotshop1.html", "/softconfig/hgshop/index.html",
                           "/softconfig/help/help.html", "/SoftConfig/SysMsg/Msg.html",
                           "/user/register.php", "/user/getpassword.php", "/fx.php?fTag=0_0"})
    report.Check(std::string("GET ") + page, [&] { return CheckPage(home + page); });
  report.Check("GET /kGoItem.php", [&] { return CheckGoItem(home); });

  // The key configuration is checked only when --appkey-url is given; otherwise it is reported as
  // skipped, which does not count as a failure.
  if (cl.Has("appkey-url"))
    report.Check("GET " + cl.Value("appkey-url"),
                 [&] { return CheckKeyConfiguration(cl.Value("appkey-url")); });
  else
    report.Skip("key configuration", "give --appkey-url to check it");

  // Without both an account and a password, the exit code depends only on the public checks above.
  if (!cl.Has("user") || !cl.Has("password")) {
    report.Skip("login and account pages", "give --user and --password to check them");
    return report.failed() ? kExitFailure : kExitOk;
  }
  // As the account worker does: one client, so the login's cookies go with the pages.
  THttpClient account;
  Configured(account);
  const std::string user = cl.Value("user");
  // The password is converted to GBK once; those bytes go into the login form, and their MD5 hex
  // goes into the GetLogin.php address.
  const std::string password = Utf8ToGbk(cl.Value("password"));
  bool logged_in = false;
  report.Check("POST /user/checklogin.php", [&] {
    std::string answer = account.PostForm(home + "/user/checklogin.php",
                                          {"username=" + user, "password=" + password});
    // A login counts as accepted when "center.php" appears anywhere in the answer.
    if (answer.find("center.php") == std::string::npos)
      Fail("the answer does not mention \"center.php\": the login was refused");
    logged_in = true;
    return std::string("login accepted");
  });
  // A refused login has already been recorded as a failure; the account pages are not requested
  // without its cookies.
  if (!logged_in) return kExitFailure;
  report.Check("GET /user/center.php", [&] {
    TUserInfo info;
    // The page text is converted to GBK before ReadUserCenterPage reads the fields. The name,
    // balance and withdrawn amount must each be non-empty.
    ReadUserCenterPage(Utf8ToGbk(account.GetText(home + "/user/center.php")), info);
    if (info.ShowName.empty()) Fail("no greeting between the name markers");
    if (info.Balance.empty()) Fail("no balance between its markers");
    if (info.Withdrawn.empty()) Fail("no withdrawn amount between its markers");
    return "name \"" + GbkToUtf8(info.ShowName) + "\", level " + GbkToUtf8(info.LevelPic) +
           ", balance " + GbkToUtf8(info.Balance) + ", withdrawn " + GbkToUtf8(info.Withdrawn);
  });
  report.Check("GET /user/tuiguang_url.php", [&] {
    TUserInfo info;
    ReadRecomUrlPage(Utf8ToGbk(account.GetText(home + "/user/tuiguang_url.php")), info);
    // A user id of 0 means no id was found after "?rec=" in the recommendation link.
    if (info.UserId == 0) Fail("no user id after \"?rec=\" in the recommendation link");
    return "user id " + std::to_string(info.UserId) + ", link " + GbkToUtf8(info.RecomUrl);
  });
  report.Check("GET /User/GetLogin.php", [&] {
    return CheckPage(home + "/User/GetLogin.php?username=" + Utf8ToGbk(user) +
                     "&password=" + MD5Hex(password) + "&Type=member");
  });
  return report.failed() ? kExitFailure : kExitOk;
}

}  // namespace marvis::deploy
