/*
 * Builds the files a site publishes for deploying the programs: the two-line version text, the key
 * configuration, the password-protected update package and the st.dat that points a client at the
 * site. Text the client shows is converted from UTF-8 to GBK before it is packed or written. The
 * update package is packed inside a temporary folder that lives only for the call, and its bytes
 * are read back before that folder is removed. Deployment key names written into st.dat are
 * checked against the client's own key list.
 */
#include "site/deployment.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/fixed_config_keys.h"
#include "deploy/deployment_files.h"
#include "deploy/package.h"
#include "platform/common/codepage.h"

namespace marvis::site {
namespace {

// A folder below the system's temporary folder, removed with its content.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder.
    // The string's own buffer is writable, so pattern holds the final name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "marvis-site-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TemporaryFolder() {
    // The error_code overload keeps the destructor from throwing, and a folder that cannot be
    // removed is left behind silently.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // The class is not copyable, because two owners would each remove the same folder.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  // Missing parent folders are created first. A failed open or write leaves the stream failed and
  // throws with the path.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write \"" + path.string() + "\"");
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  // A file that cannot be opened leaves the input stream failed, which throws here.
  if (!in) throw std::runtime_error("cannot read \"" + path.string() + "\"");
  return content.str();
}

// Files that show an update happened without replacing anything of the programs.
void WriteDemoPackageFolder(const std::filesystem::path& folder) {
  // The demo texts are converted to GBK. The ini is plain ASCII and is written as is.
  WriteBytes(folder / "demo-update.txt",
             platform::Utf8ToGbk("marvis 演示更新包\r\n由参考站点生成，只用于演示升级流程。\r\n"));
  WriteBytes(folder / "demo-update" / "notes.txt",
             platform::Utf8ToGbk("本目录中的文件可以放心删除。\r\n"));
  WriteBytes(folder / "demo-update" / "data" / "sample.ini", "[demo]\r\nsource=marvis-site\r\n");
}

// The name as the client's list of deployment keys spells it, so both sides stay in step.
std::string DeploymentKeyName(std::string_view name) {
  // The name is returned only if the client's list has it. A misspelt key then fails the build
  // with logic_error instead of writing a key the client never reads.
  for (const auto& key : fixed_config::kDeploymentKeys)
    if (key.name == name) return std::string(key.name);
  throw std::logic_error("unknown deployment key " + std::string(name));
}

}  // namespace

std::string VersionFileText(std::string_view text, std::string_view date) {
  // Each line ends in CRLF, so ("v2", "d") gives "v2\r\nd\r\n".
  return std::string(text) + "\r\n" + std::string(date) + "\r\n";
}

std::string KeyConfigurationBytes(const SiteData& data) {
  deploy::KeyConfiguration config;
  config.pid = data.pid;
  config.shop_fan = data.shop_fan;
  // pid and shop_fan pass through unchanged, and only the keyword is converted to GBK. The app key
  // and secret pairs keep the data's order.
  config.keyword = platform::Utf8ToGbk(data.keyword);
  for (const SiteApp& app : data.apps)
    config.apps.push_back({app.key, app.secret});
  return deploy::KeyConfigurationText(config);
}

std::string BuildUpdatePackage(const std::optional<std::filesystem::path>& folder,
                               std::ostream& warnings) {
  TemporaryFolder work;
  // Without a folder, the demo files are written inside the temporary folder, so they vanish with
  // it.
  std::filesystem::path source = folder.value_or(work.path() / "demo");
  if (!folder) WriteDemoPackageFolder(source);
  std::filesystem::path out = work.path() / "renova.zip";
  deploy::PackageFolder(source, out, std::string(kPackagePassword), warnings);
  // The zip is read before returning, because work's destructor removes it along with the folder.
  return ReadBytes(out);
}

void WriteSiteStdat(const std::filesystem::path& path, const SiteData& data,
                    const std::string& home) {
  deploy::FixedConfiguration config;
  config.app_name = platform::Utf8ToGbk(data.product);
  config.nick = platform::Utf8ToGbk(data.nick);
  config.home = home;
  // home has no trailing slash, so the path joins with a single slash.
  config.appkey_url = home + "/SoftConfig/key.ini";
  // Only these four keys are written in plain, and each name is checked against the client's list.
  config.plain = {{DeploymentKeyName("GatewayBase"), home},
                  {DeploymentKeyName("MarketDomain"), data.market.domain},
                  {DeploymentKeyName("MallDomain"), data.market.mall_domain},
                  {DeploymentKeyName("FrontPageHost"), data.market.front_host}};
  deploy::WriteStdat(path, config);
}

}  // namespace marvis::site
