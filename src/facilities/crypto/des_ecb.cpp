#include "facilities/crypto/des_ecb.h"

#include <nettle/des.h>

#include <cassert>

namespace marvis {

struct DesEcb::Context {
  des_ctx ctx;
};

DesEcb::DesEcb(const std::array<uint8_t, 8>& key) : context_(std::make_unique<Context>()) {
  // nettle expands every key and only reports weak ones; a weak key still encrypts as DES does.
  (void)des_set_key(&context_->ctx, key.data());
}

DesEcb::~DesEcb() = default;

void DesEcb::Encrypt(uint8_t* data, size_t size) const {
  assert(size % DES_BLOCK_SIZE == 0);
  des_encrypt(&context_->ctx, size, data, data);
}

void DesEcb::Decrypt(uint8_t* data, size_t size) const {
  assert(size % DES_BLOCK_SIZE == 0);
  des_decrypt(&context_->ctx, size, data, data);
}

}  // namespace marvis
