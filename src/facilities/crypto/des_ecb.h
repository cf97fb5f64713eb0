// DES (FIPS 46-3) in electronic code book mode: the one place that uses the DES primitive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace marvis {

class DesEcb {
 public:
  // The low bit of each key byte is ignored, as DES does; weak keys are accepted.
  explicit DesEcb(const std::array<uint8_t, 8>& key);
  ~DesEcb();
  DesEcb(const DesEcb&) = delete;
  DesEcb& operator=(const DesEcb&) = delete;

  // `size` must be a multiple of 8; each block is transformed on its own, in place.
  void Encrypt(uint8_t* data, size_t size) const;
  void Decrypt(uint8_t* data, size_t size) const;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace marvis
