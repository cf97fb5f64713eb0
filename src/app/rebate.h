// Recognising a marketplace item page from a browser's address, and the rebate a user gets for
// an item's commission. Plain functions over plain values: the main window keeps the state,
// the popup and the main window show the text.
#pragma once

#include <string>
#include <string_view>

namespace marvis {

// Whether item pages are recognised: 0 no address carrying the affiliate's PID seen yet, 1 one
// was seen (item pages are recognised), 2 the marketplace's front page was opened without it.
struct TReferState {
  int Value = 0;
};

// The marketplace's names that recognition compares against.
struct TMarketNames {
  std::string Domain;         // in item page addresses ("taobao.com")
  std::string MallDomain;     // in the mall's item page addresses ("tmall.com")
  std::string FrontPageHost;  // the marketplace's front page ("www.taobao.com")
};

// 1 when `pid` is not empty and occurs in the address; then 2 when the address holds the
// front page's host name and not the PID; otherwise unchanged.
void UpdateReferState(TReferState& state, std::string_view address, std::string_view pid,
                      const TMarketNames& market);

// The item id of an item page address, empty when the address is none: one of the two domain
// names must occur, then the first of the markers "item.htm?id=", "item.htm?item_id=", "&id=",
// "ItemId=", "htm?item_num_id=" that is found gives the id that follows it (up to an "&").
std::string ExtractItemId(std::string_view address, const TMarketNames& market);

// The rebate of a commission text at the rebate factor, as shown: the commission (trimmed, 0
// when it is not a number) rounded to cents as a 32-bit float, times the factor as a 32-bit
// float, rounded to cents again, in the shortest form ("9.26", "2.5", "0").
std::string RebateText(std::string_view commission, float factor);

}  // namespace marvis
