// The password of the client's data archive "st.dat": 24 characters, built one at a time when
// asked, so the text never sits whole in the program file. The deployment tool builds "st.dat"
// with the same function.
#pragma once

#include <string>

namespace marvis {

inline constexpr size_t kStdatPasswordLength = 24;

std::string BuildStdatPassword();

}  // namespace marvis
