// XML documents as the client reads them: element names, children in order, text content.
// Stands in for the platform's document object model; the one place that uses pugixml.
#pragma once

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

 private:
  friend class XmlDocument;
  bool element_ = false;
  std::string name_;
  std::string text_;  // a text node's own text
  std::vector<XmlNode> children_;
};

class XmlDocument {
 public:
  // Parses UTF-8 or UTF-16 text. On a syntax error the document is not complete and holds
  // the part read before the error.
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

// GETs the address (following up to 10 redirects) and parses the body. A failed fetch gives a
// document with an error and no root; a non-2xx answer is a failed fetch.
XmlDocument LoadXmlFromUrl(std::string_view url);

}  // namespace marvis::platform
