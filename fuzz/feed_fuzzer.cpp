// Any announcement feed reads as a document and walks into at most two records without a
// crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/common/xml_document.h"
#include "workers/get_gonggao.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view feed(reinterpret_cast<const char*>(data), size);
  const marvis::platform::XmlDocument document = marvis::platform::XmlDocument::Parse(feed);
  std::vector<std::unique_ptr<marvis::TGetXmlGonggao>> list;
  if (document.Root()) marvis::ReadFeed(*document.Root(), list);
  if (list.size() > marvis::kMaxAnnouncements) std::abort();
  return 0;
}
