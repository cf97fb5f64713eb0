/*
 * Turns JSON numbers from automation requests into checked integers, coordinates, rectangles and
 * window handles. WholeNumber accepts unsigned, signed and floating JSON numbers, but only when
 * they hold a whole value that fits int64_t. Whole then applies the caller's inclusive range and
 * throws std::invalid_argument naming the argument. The public helpers only pick the element and
 * its range, so each cast to int comes after a range check that keeps the value within int.
 */
#include "platform/automation/automation_arguments.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace marvis::platform {
namespace {

using nlohmann::json;

// The value as a whole number, when it is one that 64 bits hold.
std::optional<int64_t> WholeNumber(const json& value) {
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    // An unsigned value above INT64_MAX, such as 2^63, would wrap negative in the cast, so it is
    // refused here.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    // 2^63 is exactly representable, so the comparison is exact at both ends.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
        d >= 9223372036854775808.0)
      return std::nullopt;
    // Only finite integral values in [-2^63, 2^63) reach this cast, so the conversion is defined.
    // For example, 3.0 gives 3, while 3.5 was refused above.
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

int64_t Whole(const json& value, const std::string& what, int64_t min, int64_t max) {
  std::optional<int64_t> number = WholeNumber(value);
  // A string, null or object also gives nullopt, so a wrong type gets the same message as a wrong
  // range. For example, x = 40000 against ±32767 throws "x must be a whole number from -32767 to
  // 32767".
  if (!number || *number < min || *number > max)
    throw std::invalid_argument(what + " must be a whole number from " + std::to_string(min) +
                                " to " + std::to_string(max));
  return *number;
}

}  // namespace

int64_t WholeArgument(const json& request, const char* name, int64_t min, int64_t max) {
  // A request that is not an object, or that lacks the key, is reported as missing rather than as
  // out of range.
  if (!request.is_object() || !request.contains(name))
    throw std::invalid_argument(std::string(name) + " is missing");
  return Whole(request[name], name, min, max);
}

Point PointArgument(const json& request) {
  return {static_cast<int>(WholeArgument(request, "x", -kMaxCoordinate, kMaxCoordinate)),
          static_cast<int>(WholeArgument(request, "y", -kMaxCoordinate, kMaxCoordinate))};
}

Rect RectArgument(const json& value, Size screen) {
  if (!value.is_array() || value.size() != 4)
    throw std::invalid_argument("a rect is [left, top, width, height]");
  auto left = static_cast<int>(Whole(value[0], "rect left", -kMaxCoordinate, kMaxCoordinate));
  auto top = static_cast<int>(Whole(value[1], "rect top", -kMaxCoordinate, kMaxCoordinate));
  // Width and height are capped by the screen size passed in, so Rect::FromSize never receives a
  // size larger than the screen. Left and top may still place the rect partly off screen.
  auto width = static_cast<int>(Whole(value[2], "rect width", 0, screen.width));
  auto height = static_cast<int>(Whole(value[3], "rect height", 0, screen.height));
  return Rect::FromSize(left, top, width, height);
}

WindowHandle HandleArgument(const json& value, const char* name) {
  // The upper bound is int64 max, so any non-negative whole number passes and only negative values
  // are refused.
  return static_cast<WindowHandle>(Whole(value, name, 0, std::numeric_limits<int64_t>::max()));
}

}  // namespace marvis::platform
