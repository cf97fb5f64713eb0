// The files the site publishes for the programs' deployment: the version text, the key
// configuration, the update package, and the "st.dat" that points a client at this site.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "site/site_data.h"

namespace marvis::site {

inline constexpr std::string_view kPackagePassword = "pondrevy";

// "Beta.txt": the version text and its date, one line each.
std::string VersionFileText(std::string_view text, std::string_view date);
// The key configuration in the client's code page, application keys encrypted.
std::string KeyConfigurationBytes(const SiteData& data);

// The update package packed from `folder`, or from a small built-in demo folder when none is
// given; files that cannot be packed are named on `warnings`. Throws
// marvis::deploy::DeployError or std::runtime_error on failure.
std::string BuildUpdatePackage(const std::optional<std::filesystem::path>& folder,
                               std::ostream& warnings);

// Writes "st.dat" for a client of the site at `home`.
void WriteSiteStdat(const std::filesystem::path& path, const SiteData& data,
                    const std::string& home);

}  // namespace marvis::site
