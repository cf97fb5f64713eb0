// Text helpers of the site: request targets, form and query decoding, markup escaping, Base64
// and the MD5 digest. Everything works on bytes; nothing here knows a code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marvis::site {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string AsciiLower(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// "%XX" becomes the byte XX; a "%" without two hexadecimal digits stays as it is. With
// `plus_as_space` a "+" becomes a space, as forms encode it; otherwise it stays a "+".
std::string PercentDecode(std::string_view text, bool plus_as_space);

// "a=1&b=2" into its fields in order, names and values decoded; empty pieces (a trailing "&")
// are skipped and a piece without "=" is a name with an empty value.
Fields ParseFields(std::string_view encoded, bool plus_as_space);
// The first field of that name, the name compared without regard to ASCII case.
std::optional<std::string> FieldValue(const Fields& fields, std::string_view name);

// The part of a request target before "?", decoded, with "\" as "/", runs of "/" made one and
// letters in lower case: the form in which the site matches paths.
std::string NormalizePath(std::string_view target);
// The part after the first "?", as received; empty without one.
std::string_view RawQuery(std::string_view target);

// Escapes & < > " ' for HTML and XML text and attribute values.
std::string EscapeMarkup(std::string_view text);

// Standard alphabet, "=" padding optional; nullopt for any other character.
std::optional<std::string> Base64Decode(std::string_view text);

// MD5 of the bytes as 32 upper-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace marvis::site
