// Item pictures drawn by the site: a colour gradient and a simple shape, both chosen from the
// item id, so that every item has its own recognisable picture without any picture files.
#pragma once

#include <string>
#include <string_view>

namespace marvis::site {

// A baseline JPEG of size x size pixels. Throws std::runtime_error if the encoder fails.
std::string DrawItemPicture(std::string_view item_id, int size);

}  // namespace marvis::site
