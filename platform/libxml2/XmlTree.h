#pragma once
// An XML document from outside (a streaming manifest) read into a plain tree of our own, by
// libxml2 with every network access, entity substitution and DTD load off and its size
// limits on.

#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

struct XmlElement {
    std::string namespaceUri;  // empty when the element has none
    std::string localName;
    // Attributes by local name, in document order.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the element's own character data, trimmed
    std::vector<XmlElement> children;

    // The attribute's value, or nullptr when absent.
    const std::string* attribute(const std::string& name) const;
};

// Parses `document`; false with a short reason in `error` when it is not well-formed XML.
// Any thread.
bool parseXmlTree(const std::string& document, XmlElement& root, std::string& error);

}  // namespace Corvelane::Platform
