#include "app/rebate.h"

#include <cmath>
#include <cstdio>

#include "platform/common/text.h"

namespace marvis {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

// The text after `marker` at `at`, up to its first "&" (all of it without one).
std::string UpToAmpersand(std::string_view address, size_t at, size_t marker_length) {
  std::string_view rest = address.substr(at + marker_length);
  return std::string(rest.substr(0, rest.find('&')));
}

// Halves to the even neighbour, through a division by 0.01 as the rebate was always computed.
double RoundToCents(double value) {
  return std::nearbyint(value / 0.01) * 0.01;
}

}  // namespace

void UpdateReferState(TReferState& state, std::string_view address, std::string_view pid,
                      const TMarketNames& market) {
  if (Contains(address, pid)) state.Value = 1;
  if (Contains(address, market.FrontPageHost) && !Contains(address, pid)) state.Value = 2;
}

std::string ExtractItemId(std::string_view a, const TMarketNames& market) {
  if (!Contains(a, market.Domain) && !Contains(a, market.MallDomain)) return {};
  const size_t npos = std::string_view::npos;
  const size_t p1 = a.find("item.htm?id="), pa = a.find('&'), p2 = a.find("item.htm?item_id="),
               p3 = a.find("&id="), p4 = a.find("ItemId="), p5 = a.find("htm?item_num_id=");
  // The two first markers end at the address's first "&", wherever it stands.
  auto before_first_ampersand = [&](size_t at, size_t length) -> std::string {
    const size_t start = at + length;
    if (pa == npos) return std::string(a.substr(start));
    return pa < start ? std::string() : std::string(a.substr(start, pa - start));
  };
  if (p1 != npos) return before_first_ampersand(p1, 12);
  if (p2 != npos) return before_first_ampersand(p2, 17);
  if (p3 != npos) return UpToAmpersand(a, p3, 4);
  if (p4 != npos) return UpToAmpersand(a, p4, 7);
  if (p5 != npos) return UpToAmpersand(a, p5, 16);
  return {};
}

std::string RebateText(std::string_view commission, float factor) {
  const float a =
      static_cast<float>(platform::ParseDecimal(platform::Trim(commission)).value_or(0.0));
  const double b = RoundToCents(a);
  const float p = static_cast<float>(b * static_cast<double>(factor));
  const double r = RoundToCents(p);
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", r);
  return text;
}

}  // namespace marvis
