// XML documents as the client reads them: element names, children in order, text content.
// Stands in for the platform's document object model; the one place that uses pugixml.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marvis::platform {

class XmlNode {
 public:
  bool IsElement() const { return element_; }
  // The element's name; empty for a text node.
  const std::string& Name() const { return name_; }
  // All text below the node, in document order (UTF-8).
  std::string Text() const;
  // Elements and text nodes; text that is only white space between elements is not a node.
  const std::vector<XmlNode>& Children() const { return children_; }
  // False for an element the document's syntax error cut short (in an incomplete document,
  // what was read before the error is kept, and the elements still open at the error are
  // not complete).
  bool Complete() const { return complete_; }

 private:
  friend class XmlDocument;
  bool element_ = false;
  bool complete_ = true;
  std::string name_;
  std::string text_;  // a text node's own text
  std::vector<XmlNode> children_;
};

class XmlDocument {
 public:
  // Elements nested deeper than this make the document fail: nothing real nests that deep, and
  // the tree is walked recursively.
  static constexpr int kMaxDepth = 256;

  // Parses the text in the encoding its declaration names (UTF-8 when it names none; GB2312,
  // GBK and GB18030 are read as GB18030; UTF-16 with or without a byte order mark). On a
  // syntax error the document is not complete and holds the part read before the error.
  static XmlDocument Parse(std::string_view bytes);
  static XmlDocument Failed(std::string error);

  bool Complete() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // The document element, or nullptr when there is none.
  const XmlNode* Root() const { return root_.get(); }

 private:
  std::unique_ptr<XmlNode> root_;
  std::string error_;
};

// Bounds of one fetch: the platform's document loader sets none, but a lookup must not hang on
// a server that drips its answer, nor read an endless one.
struct XmlLoadLimits {
  size_t max_bytes = 4u << 20;
  long total_timeout_ms = 15000;
  // Asked as the transfer goes on (from the loading thread); true stops it.
  std::function<bool()> cancelled;
};

// GETs the address (following up to 10 redirects) and parses the body. A failed fetch gives a
// document with an error and no root; a non-2xx answer, an answer beyond the limits and an
// aborted transfer are failed fetches.
XmlDocument LoadXmlFromUrl(std::string_view url, const XmlLoadLimits& limits = {});

}  // namespace marvis::platform
