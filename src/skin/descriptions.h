// Form skin descriptions: the INI texts that give each skinned window its size, background and
// controls, and TMyVclCommon, the cache that holds them for the whole run together with the
// user's skin choice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "skin/raster.h"

namespace marvis {

// One parsed description. Sections keep file order (a name may occur twice); keys are read
// from the first section of a name, and inside it the first key of a name counts.
class TDescription {
 public:
  struct Section {
    std::string name;                                       // trimmed
    std::vector<std::pair<std::string, std::string>> keys;  // trimmed
  };

  static TDescription Parse(std::string_view text);
  const std::vector<Section>& Sections() const { return sections_; }

  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key) const;
  // Sign and decimal digits, or hexadecimal after "$" or "0x"; the default otherwise.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  // A trimmed integer, 0 when missing or not a number.
  int32_t ReadSize(std::string_view section, std::string_view key) const;

 private:
  const Section* Find(std::string_view section) const;
  std::vector<Section> sections_;
};

// A "Left" (with "W") or "Top" (with "H") as the description writes it: "W-70" is `extent`
// minus 70, "W+5" is 5 plus `extent`; a plain number is itself. A value with the letter but
// no sign keeps `previous`.
int32_t ResolvePosition(std::string_view value, char letter, int32_t extent, int32_t previous);

// One control section as the build reads it.
struct TVclAttrib {
  std::string Name;
  std::string iType;
  std::string SkinFile;  // prefixed with the description's folder
  std::string Caption;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t GroupIndex = 0, Tag = 0, AlphaValue = 0, AStart = 0, AEnd = 0;
  bool Down = false;
  bool ActiveSkinFile = false;
  TColor FlatColor = 0xFFFFF;
  TColor Color = 0xFFFFFF;
  uint64_t ParentHandle = 0;
};

class TMyVclCommon {
 public:
  // `description_folder`: the folder "skin" beside the program, with a trailing separator.
  explicit TMyVclCommon(std::filesystem::path description_folder)
      : folder_(std::move(description_folder)) {}

  struct TIniList {
    std::string Name;
    std::string Contents;
  };

  // Appends the file's contents under the trimmed name; a missing file adds nothing.
  void LoadDescription(std::string_view name);
  // The first entry whose name equals the trimmed argument exactly (case-sensitive).
  const std::string* FindDescription(std::string_view name) const;
  const std::vector<TIniList>& Descriptions() const { return descriptions_; }

  // The shared skin state.
  uint8_t SkinType = 1;  // 1: a plain colour, 2: a picture
  TColor SkinColor = 0;
  std::string SkinPic;    // full path
  std::string SourcePic;  // a picture waiting to be cut into a skin
  int32_t SavedLeft = 0;
  int32_t SavedTop = 0;

 private:
  std::filesystem::path folder_;
  std::vector<TIniList> descriptions_;
};

}  // namespace marvis
