#include "platform/common/xml_document.h"

#include <chrono>
#include <pugixml.hpp>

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

// Whether the element whose start tag begins near `start` of `text` is closed before `end`:
// its closing tags there outnumber the nested starts of the same name.
bool ClosedBefore(std::string_view text, size_t start, size_t end, const std::string& name) {
  if (end > text.size()) end = text.size();
  int open = 0;
  for (size_t at = text.find('<', start > 0 ? start - 1 : 0); at < end;
       at = text.find('<', at + 1)) {
    const bool closing = at + 1 < end && text[at + 1] == '/';
    const size_t name_at = at + (closing ? 2 : 1);
    if (text.compare(name_at, name.size(), name) != 0) continue;
    const char after = name_at + name.size() < text.size() ? text[name_at + name.size()] : '\0';
    if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\r' &&
        after != '\n')
      continue;
    if (closing) {
      if (--open == 0) return true;
    } else if (text.find('>', at) != std::string_view::npos &&
               text[text.find('>', at) - 1] == '/') {
      if (open == 0) return true;  // an empty element closes itself
    } else {
      ++open;
    }
  }
  return false;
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
  std::string utf8;  // the text parsed, when it had to be converted first
  if (ChineseEncoding(DeclaredEncoding(bytes))) {
    utf8 = Gb18030ToUtf8(bytes);
    result = parsed.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  } else {
    // UTF-8, or UTF-16 found by its byte order mark or its first bytes.
    result = parsed.load_buffer(bytes.data(), bytes.size());
  }
  XmlDocument document;
  if (!result) document.error_ = result.description();
  // After an error, the elements still open at it are cut short: the last child of an element
  // cut short, unless its own closing tag stands before the error. (Offsets are checked in
  // 8-bit text; after UTF-16 such an element counts as cut short.)
  const std::string_view source = utf8.empty() ? bytes : std::string_view(utf8);
  const bool wide =
      utf8.empty() && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"));
  const size_t error_at = static_cast<size_t>(result.offset);
  auto cut_short = [&](const pugi::xml_node& element, const XmlNode& parent) {
    if (result || parent.complete_ || element != element.parent().last_child()) return false;
    return wide || !ClosedBefore(source, static_cast<size_t>(element.offset_debug()), error_at,
                                 element.name());
  };

  // Copy the tree into our own nodes, so callers never see the parser's types.
  bool too_deep = false;
  auto copy = [&](auto& self, const pugi::xml_node& from, XmlNode& to, int depth) -> void {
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
        node.complete_ = !cut_short(child, to);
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
    document.root_->complete_ = static_cast<bool>(result);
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
