// Any text parses as a description and reads back without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "skin/descriptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  marvis::TDescription description = marvis::TDescription::Parse(text);
  for (const auto& section : description.Sections()) {
    for (const char* key :
         {"iType", "Left", "Top", "Width", "Height", "SkinFile", "Down", "Color"}) {
      std::string value = description.ReadString(section.name, key);
      (void)description.ReadInteger(section.name, key, 0);
      (void)description.ReadBool(section.name, key, false);
      (void)description.ReadSize(section.name, key);
      (void)marvis::ResolvePosition(value, 'W', 300, 0);
      (void)marvis::ResolvePosition(value, 'H', 200, 0);
    }
  }
  return 0;
}
