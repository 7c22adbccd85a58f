// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An XML document of the UPnP library's parser (ixml), owned or borrowed, and non-owning views
// of its elements. Every node list the lookups use is freed before they return, so callers
// hold nothing of the library's but the document itself.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Platform {

class IxmlDocument;

// One element of a document; valid while its document lives.
class IxmlElement {
public:
    IxmlElement() = default;
    bool valid() const { return m_node != nullptr; }
    std::string tagName() const;
    // The name without its prefix ("property" for "e:property").
    std::string localName() const;
    std::optional<std::string> attribute(const std::string& name) const;
    // The value of the first child node, when it is a text node with a value.
    std::optional<std::string> text() const;
    // True when the first child exists and is a plain text node (a CDATA section is not).
    bool firstChildIsText() const;
    // Descendants with this exact tag name, in document order.
    std::vector<IxmlElement> elements(const std::string& tagName) const;
    // Descendants with this local name, whatever their prefix, in document order.
    std::vector<IxmlElement> elementsByLocalName(const std::string& localName) const;
    // Direct children that are elements.
    std::vector<IxmlElement> children() const;
    // The text of the first descendant with this tag name (empty optional when absent).
    std::optional<std::string> firstText(const std::string& tagName) const;

    // Building (documents made with IxmlDocument::create).
    IxmlElement appendElement(const std::string& tagName) const;
    void setAttribute(const std::string& name, const std::string& value) const;
    void appendText(const std::string& text) const;

private:
    friend class IxmlDocument;
    IxmlElement(void* node, void* document) : m_node(node), m_document(document) {}
    void* m_node = nullptr;
    void* m_document = nullptr;
};

class IxmlDocument {
public:
    IxmlDocument();
    ~IxmlDocument();
    IxmlDocument(IxmlDocument&& other) noexcept;
    IxmlDocument& operator=(IxmlDocument&& other) noexcept;
    IxmlDocument(const IxmlDocument&) = delete;
    IxmlDocument& operator=(const IxmlDocument&) = delete;

    // Parses a text (after a byte-order mark, if any); null document (valid() false) when the parser refuses it, with the
    // parser's code in `code` when given. The parser neither expands entities nor fetches
    // anything. Any thread.
    static IxmlDocument parse(std::string_view text, int* code = nullptr);
    // The same for a shallow document from the network (a device description): libxml2
    // judges it first, since the parser leaks what it built of a document it then refuses
    // (content after the root element, say). One libxml2 refuses answers the parser's
    // syntax-error code. Any thread.
    static IxmlDocument parseWellFormed(std::string_view text, int* code = nullptr);
    // An empty document to build in.
    static IxmlDocument create();
    // Takes ownership of a library document (IXML_Document*), which may be null.
    static IxmlDocument adopt(void* document);
    // Looks at a library document the caller keeps owning.
    static IxmlDocument borrow(void* document);

    bool valid() const { return m_document != nullptr; }
    IxmlElement root() const;
    std::vector<IxmlElement> elements(const std::string& tagName) const;
    std::vector<IxmlElement> elementsByLocalName(const std::string& localName) const;
    std::optional<std::string> firstText(const std::string& tagName) const;
    // Adds the top element of a document made with create().
    IxmlElement appendElement(const std::string& tagName);
    // The printer's text without an XML declaration (CR LF after tags, the five characters
    // escaped).
    std::string toString() const;
    // The library document, for the wrapper that sends it.
    void* raw() const { return m_document; }

private:
    void m_release();
    void* m_document = nullptr;
    bool m_owned = false;
};

}  // namespace Corvelane::Platform
