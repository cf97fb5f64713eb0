/*
 * Packs a folder tree into an archive through ZipWriter. Every path below the folder is listed and
 * sorted first, then each is examined with stat and written as a folder entry or a whole-file
 * entry, and Finish closes the archive. The listing happens before the writer is created, so the
 * writer's temporary ".part" file is never in the list.
 */
#include "deploy/package.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "deploy/zip_writer.h"
#include "facilities/archive/zip_format.h"
#include "platform/common/codepage.h"

namespace marvis::deploy {
namespace {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DeployError("cannot read \"" + path.string() + "\"");
  std::ostringstream content;
  content << in.rdbuf();
  if (!in && !in.eof()) throw DeployError("cannot read \"" + path.string() + "\"");
  return content.str();
}

}  // namespace

PackageSummary PackageFolder(const std::filesystem::path& folder, const std::filesystem::path& out,
                             const std::string& password, std::ostream& warnings) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    throw DeployError("\"" + folder.string() + "\" is not a folder");

  std::vector<std::filesystem::path> paths;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    paths.push_back(it->path());
  if (ec) throw DeployError("cannot list \"" + folder.string() + "\": " + ec.message());
  // Paths compare element by element, so a folder sorts before its contents and the same tree
  // always gives the same entry order.
  std::sort(paths.begin(), paths.end());

  std::filesystem::path out_full = std::filesystem::weakly_canonical(out, ec);
  ZipWriter writer(out, password);
  PackageSummary summary;
  for (const auto& path : paths) {
    // Both sides are made canonical, so an earlier archive under the output name is skipped
    // however the two paths are spelled.
    if (std::filesystem::weakly_canonical(path, ec) == out_full) continue;  // never pack ourselves
    struct stat st {};
    // stat follows symbolic links, so a link is judged and packed by what it points to.
    if (stat(path.c_str(), &st) != 0) {
      warnings << "skipped \"" << path.string() << "\": cannot read its status\n";
      continue;
    }
    std::string name = platform::Utf8ToGbk(path.lexically_relative(folder).generic_string());
    ZipEntryOptions options;
    options.modified = st.st_mtime;
    // Starts from no attributes rather than the options' default archive bit, which only regular
    // files get back below.
    options.dos_attributes = 0;
    // Unix readers restore the permissions from the mode; the attributes serve the others.
    options.unix_mode = st.st_mode;
    if (path.filename().string().starts_with(".")) options.dos_attributes |= zip::kAttrHidden;
    if (S_ISDIR(st.st_mode)) {
      writer.AddFolder(name, options);
      ++summary.folders;
    } else if (S_ISREG(st.st_mode)) {
      options.dos_attributes |= zip::kAttrArchive;
      // A file its owner cannot write to is marked read-only for readers that use only the DOS
      // attributes.
      if ((st.st_mode & S_IWUSR) == 0) options.dos_attributes |= zip::kAttrReadOnly;
      writer.AddFile(name, ReadWholeFile(path), options);
      ++summary.files;
    } else {
      warnings << "skipped \"" << path.string() << "\": not a regular file or folder\n";
    }
  }
  writer.Finish();
  return summary;
}

}  // namespace marvis::deploy
