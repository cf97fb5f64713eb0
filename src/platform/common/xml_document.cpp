#include "platform/common/xml_document.h"

#include <pugixml.hpp>

#include "platform/common/http_transport.h"

namespace marvis::platform {
namespace {

constexpr int kMaxRedirects = 10;

}  // namespace

std::string XmlNode::Text() const {
  if (!element_) return text_;
  std::string text;
  for (const XmlNode& child : children_)
    text += child.Text();
  return text;
}

XmlDocument XmlDocument::Failed(std::string error) {
  XmlDocument document;
  document.error_ = std::move(error);
  return document;
}

XmlDocument XmlDocument::Parse(std::string_view bytes) {
  pugi::xml_document parsed;
  pugi::xml_parse_result result = parsed.load_buffer(bytes.data(), bytes.size());
  XmlDocument document;
  if (!result) document.error_ = result.description();

  // Copy the tree into our own nodes, so callers never see the parser's types.
  auto copy = [](auto& self, const pugi::xml_node& from, XmlNode& to) -> void {
    for (pugi::xml_node child : from.children()) {
      XmlNode node;
      if (child.type() == pugi::node_element) {
        node.element_ = true;
        node.name_ = child.name();
        self(self, child, node);
      } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        node.text_ = child.value();
      } else {
        continue;
      }
      to.children_.push_back(std::move(node));
    }
  };
  pugi::xml_node root = parsed.document_element();
  if (root) {
    document.root_ = std::make_unique<XmlNode>();
    document.root_->element_ = true;
    document.root_->name_ = root.name();
    copy(copy, root, *document.root_);
  } else if (document.error_.empty()) {
    document.error_ = "no document element";
  }
  return document;
}

XmlDocument LoadXmlFromUrl(std::string_view url) {
  try {
    HttpConnection connection(false);
    std::string body;
    HttpResponseHead head = GetFollowingRedirects(
        connection, url, kMaxRedirects,
        [&](const HttpResponseHead&, std::string_view chunk) { body.append(chunk); });
    if (head.status / 100 != 2) return XmlDocument::Failed(head.status_line);
    return XmlDocument::Parse(body);
  } catch (const HttpTransportError& e) {
    return XmlDocument::Failed(e.what());
  }
}

}  // namespace marvis::platform
