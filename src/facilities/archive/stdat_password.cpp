#include "facilities/archive/stdat_password.h"

#include <cstdint>

namespace marvis {

std::string BuildStdatPassword() {
  // A fixed pseudo-random walk over 64 symbols; changing the seed or the steps changes the
  // deployment secret and makes every existing "st.dat" unreadable.
  static constexpr char kSymbols[] =
      "kQ7mZ2xR9vT4nW8pL3cF6hJ1bD5gS0yAuEiOaMeNrBtVwYqXzPfHjGlKdCs_-oI";
  std::string password;
  password.reserve(kStdatPasswordLength);
  volatile uint32_t state = 0x6D617276u;
  for (size_t i = 0; i < kStdatPasswordLength; ++i) {
    state = state * 1664525u + 1013904223u + static_cast<uint32_t>(i);
    password.push_back(kSymbols[(state >> 24) % 63]);
  }
  return password;
}

}  // namespace marvis
