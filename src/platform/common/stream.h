// Byte streams with a position, the shape the facilities read into and write from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marvis::platform {

class Stream {
 public:
  virtual ~Stream() = default;
  // Writes at the current position and moves past the written bytes. Throws on failure.
  virtual void Write(const void* data, size_t size) = 0;
  // Reads up to `size` bytes from the current position; returns how many were read.
  virtual size_t Read(void* data, size_t size) = 0;
  virtual uint64_t Position() const = 0;
  virtual void SetPosition(uint64_t position) = 0;
  virtual uint64_t Size() const = 0;

  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
};

// A growable in-memory stream; writing past the end extends it.
class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  void Write(const void* data, size_t size) override;
  using Stream::Write;
  size_t Read(void* data, size_t size) override;
  uint64_t Position() const override { return position_; }
  void SetPosition(uint64_t position) override;
  uint64_t Size() const override { return data_.size(); }

  const std::string& Bytes() const { return data_; }
  void Clear();

 private:
  std::string data_;
  size_t position_ = 0;
};

// Counts what is written and keeps nothing: for checking or timing a producer.
class NullStream final : public Stream {
 public:
  void Write(const void*, size_t size) override { position_ += size; }
  using Stream::Write;
  size_t Read(void*, size_t) override { return 0; }
  uint64_t Position() const override { return position_; }
  void SetPosition(uint64_t position) override { position_ = position; }
  uint64_t Size() const override { return position_; }

 private:
  uint64_t position_ = 0;
};

}  // namespace marvis::platform
