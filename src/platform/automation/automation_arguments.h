// The numbers of automation requests, checked before use. A request may carry any JSON number
// (2147483647, -1e300, 1e10); one that does not fit what it stands for is answered with an
// error naming the argument, never converted or added up past its range.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/api/types.h"

namespace marvis::platform {

// Screen coordinates as window systems keep them: 16 bits with a sign.
inline constexpr int kMaxCoordinate = 32767;
// The longest step of the virtual clock in one request: a day.
inline constexpr int64_t kMaxAdvanceMs = 24 * 60 * 60 * 1000;

// The whole number `request[name]` within [min, max]; a number with a fraction, out of range,
// missing or not a number throws std::invalid_argument ("x must be a whole number from ...").
int64_t WholeArgument(const nlohmann::json& request, const char* name, int64_t min, int64_t max);

// "x" and "y", each within +-kMaxCoordinate.
Point PointArgument(const nlohmann::json& request);

// [left, top, width, height]: the position within +-kMaxCoordinate, the size from 0 up to the
// screen's, so that nothing made from it is larger than the screen.
Rect RectArgument(const nlohmann::json& value, Size screen);

// A window handle: a whole number from 0 up.
WindowHandle HandleArgument(const nlohmann::json& value, const char* name);

}  // namespace marvis::platform
