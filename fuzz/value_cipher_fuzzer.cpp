// Any stored text decrypts to a value or raises one of the cipher's two errors; nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const marvis::TCipherKey key = [] {
    marvis::TCipherKey k{};
    marvis::TClientKey().GetKey(k);
    return k;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    std::string plain = marvis::DecryptValue(text, key);
    // Never more bytes than the decoded blocks can hold.
    if (plain.size() > size) std::abort();
  } catch (const marvis::ECipherException& e) {
    if (std::strcmp(e.what(), "Invalid Base64 Character") != 0 &&
        std::strcmp(e.what(), "Invalid file format") != 0)
      std::abort();
  }
  return 0;
}
