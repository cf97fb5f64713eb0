#include "platform/common/stream.h"

#include <algorithm>
#include <cstring>

namespace marvis::platform {

void MemoryStream::Write(const void* data, size_t size) {
  if (size == 0) return;
  if (position_ + size > data_.size()) data_.resize(position_ + size);
  std::memcpy(data_.data() + position_, data, size);
  position_ += size;
}

size_t MemoryStream::Read(void* data, size_t size) {
  size_t count = position_ < data_.size() ? std::min(size, data_.size() - position_) : 0;
  if (count > 0) std::memcpy(data, data_.data() + position_, count);
  position_ += count;
  return count;
}

void MemoryStream::SetPosition(uint64_t position) {
  // A position past the end is allowed; a later write fills the gap with zero bytes.
  position_ = static_cast<size_t>(position);
}

void MemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

}  // namespace marvis::platform
