// Any stored value decrypts to some text without raising; non-hex input gives the empty text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "facilities/password/saved_password.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view stored(reinterpret_cast<const char*>(data), size);
  std::string plain = marvis::DesDecryptFromHex(stored, marvis::kSavedPasswordKeyText);
  if (plain.size() > (size / 2 + 8)) std::abort();
  if (stored.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos &&
      !plain.empty())
    std::abort();
  if (plain.find('\0') != std::string::npos) std::abort();
  return 0;
}
