#include "platform/common/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace marvis::platform {
namespace {

// One converter per direction and thread: iconv descriptors carry shift state and must not be
// shared between threads; opening one costs far more than a short conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of `in` as possible, appending to `out`. Returns the number of input bytes
  // consumed; conversion stops at the first byte sequence iconv rejects.
  size_t ConvertSome(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    char* in_ptr = const_cast<char*>(in.data());
    size_t in_left = in.size();
    char buffer[1024];
    while (in_left > 0) {
      char* out_ptr = buffer;
      size_t out_left = sizeof buffer;
      size_t rc = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
      out.append(buffer, static_cast<size_t>(out_ptr - buffer));
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) break;  // EILSEQ or EINVAL
    }
    return in.size() - in_left;
  }

 private:
  iconv_t cd_;
};

Converter& GbkToUtf8Converter() {
  thread_local Converter converter("UTF-8", "GBK");
  return converter;
}

Converter& Gb18030ToUtf8Converter() {
  thread_local Converter converter("UTF-8", "GB18030");
  return converter;
}

Converter& Utf8ToGbkConverter() {
  thread_local Converter converter("GBK", "UTF-8");
  return converter;
}

// Length of the UTF-8 sequence that starts at `s[0]`, or 1 for a byte that starts none.
size_t Utf8SequenceLength(std::string_view s) {
  auto lead = static_cast<unsigned char>(s[0]);
  size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (length > s.size()) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

namespace {

// Every undecodable byte becomes U+FFFD, and conversion goes on with the next.
std::string ToUtf8(Converter& converter, std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  while (!text.empty()) {
    size_t used = converter.ConvertSome(text, out);
    text.remove_prefix(used);
    if (text.empty()) break;
    out.append(kUtf8Replacement);
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  return ToUtf8(GbkToUtf8Converter(), gbk);
}

std::string Gb18030ToUtf8(std::string_view text) {
  return ToUtf8(Gb18030ToUtf8Converter(), text);
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    size_t used = Utf8ToGbkConverter().ConvertSome(utf8, out);
    utf8.remove_prefix(used);
    if (utf8.empty()) break;
    out.push_back(kGbkReplacement);
    utf8.remove_prefix(Utf8SequenceLength(utf8));
  }
  return out;
}

}  // namespace marvis::platform
