// Packs a folder into a password-protected ZIP archive the way the updater expects it.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace marvis::deploy {

struct PackageSummary {
  int files = 0;
  int folders = 0;
};

// Every regular file (deflated) and every folder (a folder entry) below `folder`, in name
// order, with names relative to `folder` in the program's code page. Each entry records its Unix
// mode (so executables stay executable where it is extracted) and DOS attributes: folders the
// folder one, files the archive one, dot files the hidden one and files without owner write
// permission the read-only one. Other kinds of files
// (sockets, devices) are left out with a line on `warnings`.
PackageSummary PackageFolder(const std::filesystem::path& folder, const std::filesystem::path& out,
                             const std::string& password, std::ostream& warnings);

}  // namespace marvis::deploy
