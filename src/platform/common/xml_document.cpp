#include "platform/common/xml_document.h"

#include <pugixml.hpp>

#include <chrono>

#include "platform/common/codepage.h"
#include "platform/common/http_transport.h"
#include "platform/common/text.h"

namespace marvis::platform {
namespace {

constexpr int kMaxRedirects = 10;

// The encoding named by the XML declaration at the start of `bytes`, lower-cased; empty when
// there is no declaration or it names none.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!bytes.starts_with("<?xml")) return {};
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  std::string_view rest = declaration.substr(at + 8);
  const size_t open = rest.find_first_of("\"'");
  if (open == std::string_view::npos) return {};
  const size_t close = rest.find(rest[open], open + 1);
  if (close == std::string_view::npos) return {};
  return AsciiLower(rest.substr(open + 1, close - open - 1));
}

bool ChineseEncoding(const std::string& name) {
  return name == "gb2312" || name == "gbk" || name == "gb18030" || name == "cp936" ||
         name == "x-gbk" || name == "euc-cn";
}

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
  pugi::xml_parse_result result;
  if (ChineseEncoding(DeclaredEncoding(bytes))) {
    const std::string utf8 = Gb18030ToUtf8(bytes);
    result = parsed.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  } else {
    // UTF-8, or UTF-16 found by its byte order mark or its first bytes.
    result = parsed.load_buffer(bytes.data(), bytes.size());
  }
  XmlDocument document;
  if (!result) document.error_ = result.description();

  // Copy the tree into our own nodes, so callers never see the parser's types.
  bool too_deep = false;
  auto copy = [&too_deep](auto& self, const pugi::xml_node& from, XmlNode& to, int depth) -> void {
    if (depth > kMaxDepth) {
      too_deep = true;
      return;
    }
    for (pugi::xml_node child : from.children()) {
      if (too_deep) return;
      XmlNode node;
      if (child.type() == pugi::node_element) {
        node.element_ = true;
        node.name_ = child.name();
        self(self, child, node, depth + 1);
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
    copy(copy, root, *document.root_, 1);
    if (too_deep) return Failed("elements nested deeper than " + std::to_string(kMaxDepth));
  } else if (document.error_.empty()) {
    document.error_ = "no document element";
  }
  return document;
}

XmlDocument LoadXmlFromUrl(std::string_view url, const XmlLoadLimits& limits) {
  try {
    HttpConnection connection(false);
    std::string body;
    bool too_large = false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.total_timeout_ms);
    HttpResponseHead head = GetFollowingRedirects(
        connection, url, kMaxRedirects,
        [&](const HttpResponseHead&, std::string_view chunk) {
          if (body.size() + chunk.size() > limits.max_bytes)
            too_large = true;
          else
            body.append(chunk);
        },
        [&](uint64_t received, uint64_t) {
          return !too_large && received <= limits.max_bytes &&
                 std::chrono::steady_clock::now() < deadline &&
                 !(limits.cancelled && limits.cancelled());
        });
    if (too_large) return XmlDocument::Failed("the answer is larger than the limit");
    if (head.status / 100 != 2) return XmlDocument::Failed(head.status_line);
    return XmlDocument::Parse(body);
  } catch (const HttpTransportError& e) {
    return XmlDocument::Failed(e.what());
  }
}

}  // namespace marvis::platform
