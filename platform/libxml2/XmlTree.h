// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An XML document from outside (a streaming manifest, an exported music library) read into a
// plain tree of our own, by libxml2 with every network access, entity substitution and DTD
// load off and its size limits on.

#include <cstddef>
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

struct XmlReadLimits {
    std::size_t maxBytes = std::size_t(64) << 20;  // larger documents are refused unread
    // Refuse a document that declares entities or refers to one, instead of leaving the
    // reference out of the text: for data where a missing piece of text is a wrong value.
    bool refuseEntities = false;
    bool trimText = true;  // false keeps each element's character data as written
};

// Parses `document`; false with a short reason in `error` when it is not well-formed XML
// or breaks `limits`. Any thread.
bool parseXmlTree(const std::string& document, XmlElement& root, std::string& error);
bool parseXmlTree(const std::string& document, const XmlReadLimits& limits, XmlElement& root, std::string& error);

}  // namespace Corvelane::Platform
