#include "facilities/crypto/md5.h"

#include <nettle/md5.h>

namespace marvis {

std::string MD5Hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, sizeof digest, digest);
  std::string out;
  out.reserve(2 * sizeof digest);
  for (uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace marvis
