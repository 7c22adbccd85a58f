// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/libxml2/XmlTree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <limits>
#include <memory>
#include <mutex>

namespace Corvelane::Platform {

namespace {

// Copies an XML document into a tree of XmlElement values that no longer depends on libxml2.
// parseXmlTree checks the size, parses, applies the entity rule and lets copyElement copy the tree
// from the root down. The libxml2 document is freed through this deleter on every return, so the
// copy holds its own strings and no pointers into it. Failures return false with a reason in the
// error text.
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string text(const xmlChar* value)
{
    // libxml2 uses null for an absent string, and std::string must not be built from null.
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

std::string trimmed(const std::string& value)
{
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // For two spaces, "ab" and one space, first is 2 and the last position is 3, giving a length
    // of 3 - 2 + 1 = 2.
    return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
}

// Recurses one call per nesting level. The parser's own depth limit bounds this, because
// XML_PARSE_HUGE is not among the options.
bool copyElement(const xmlNode* node, const XmlReadLimits& limits, XmlElement& out, std::string& error)
{
    out.localName = text(node->name);
    out.namespaceUri = node->ns ? text(node->ns->href) : std::string();
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        // The value as the parser read it (its character references resolved); entity
        // references stay as written: nothing a document declares is expanded. The library's
        // own joining would escape the value again (a carriage return as "&#13;", "&" as
        // "&amp;").
        std::string value;
        for (const xmlNode* part = attribute->children; part; part = part->next) {
            if (part->type == XML_TEXT_NODE)
                value += text(part->content);
            else if (part->type == XML_ENTITY_REF_NODE)
                value += "&" + text(part->name) + ";";
        }
        out.attributes.emplace_back(text(attribute->name), std::move(value));
    }
    // Gathers the text directly inside this element: "a", a child, then "b" gives "ab". The child
    // keeps its own text, and its position within the text is not recorded.
    std::string own;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            out.children.emplace_back();
            // The reference stays valid during the call, because the recursion adds to the child's
            // own list and not to this one.
            if (!copyElement(child, limits, out.children.back(), error))
                return false;
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            own += text(child->content);
        } else if (child->type == XML_ENTITY_REF_NODE && limits.refuseEntities) {
            error = "entity reference &" + text(child->name) + "; refused";
            return false;
        }
    }
    out.text = limits.trimText ? trimmed(own) : own;
    return true;
}

}  // namespace

// Null means no such attribute, while an empty value gives a pointer to an empty string. The
// pointer is into this element and ends with it.
const std::string* XmlElement::attribute(const std::string& name) const
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return &value;
    return nullptr;
}

bool parseXmlTree(const std::string& document, XmlElement& root, std::string& error)
{
    return parseXmlTree(document, XmlReadLimits(), root, error);
}

bool parseXmlTree(const std::string& document, const XmlReadLimits& limits, XmlElement& root, std::string& error)
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    // libxml2 takes the length as an int.
    if (document.size() > limits.maxBytes || document.size() > std::size_t(std::numeric_limits<int>::max())) {
        error = "document too large";
        return false;
    }
    // No network, no entity substitution, no DTD: the document is taken as it stands.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    std::unique_ptr<xmlDoc, DocumentDeleter> doc(
        xmlReadMemory(document.data(), int(document.size()), nullptr, nullptr, options));
    if (!doc) {
        const xmlError* last = xmlGetLastError();
        error = last && last->message ? trimmed(last->message) : "not well-formed XML";
        return false;
    }
    // An internal subset exists for a bare DOCTYPE too, so its entity table is what counts.
    // Declarations are refused even if unused; copyElement catches the references.
    if (limits.refuseEntities && doc->intSubset && doc->intSubset->entities) {
        error = "entity declarations refused";
        return false;
    }
    const xmlNode* top = xmlDocGetRootElement(doc.get());
    if (!top) {
        error = "no root element";
        return false;
    }
    // A refused entity reference can stop the copy midway, so root may be partly filled when false
    // is returned and must then not be used.
    root = XmlElement();
    return copyElement(top, limits, root, error);
}

}  // namespace Corvelane::Platform
