// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/IxmlDocument.h"

#include "platform/libxml2/XmlTree.h"

#include <ixml.h>

namespace Corvelane::Platform {

namespace {

// Wraps libixml's DOM tree in small value types. An IxmlDocument owns or borrows a document, while
// an IxmlElement is just a node pointer paired with its document's pointer, so elements are valid
// only as long as that document lives. Searches by name from either type go through ixmlMatching,
// which walks the tree with ixmlWalkDescendants. New nodes are created through the document and
// then attached to their parent. An empty element or document answers with empty results, and
// appending to it does nothing.
IXML_Node* ixmlNodeOf(void* node)
{
    return static_cast<IXML_Node*>(node);
}

std::string ixmlTextOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Walks the descendants of `top` in document order without recursion, so a deeply nested
// document from a peer cannot exhaust the stack.
template <typename Visit>
void ixmlWalkDescendants(IXML_Node* top, Visit&& visit)
{
    if (!top)
        return;
    IXML_Node* node = ixmlNode_getFirstChild(top);
    while (node) {
        // `top` itself is not visited, only what lies below it.
        visit(node);
        if (IXML_Node* child = ixmlNode_getFirstChild(node)) {
            node = child;
            continue;
        }
        // Climbs until a node has a next sibling. With `top` holding b and d, and b holding c:
        // after c the climb reaches b and steps to d; after d it reaches `top` and the walk ends.
        // Testing for `top` before asking for a sibling keeps the walk from leaving the subtree.
        while (node && node != top) {
            if (IXML_Node* next = ixmlNode_getNextSibling(node)) {
                node = next;
                break;
            }
            node = ixmlNode_getParentNode(node);
        }
        if (node == top)
            break;
    }
}

// Collects matching descendants in document order, so a caller taking front() gets the earliest; a
// null `top` gives an empty list. With `local`, only the part after the first colon is compared,
// so "dc:title" matches "title". Without it the whole tag has to be equal, and "title" does not
// find "dc:title".
std::vector<IXML_Node*> ixmlMatching(IXML_Node* top, const std::string& name, bool local)
{
    std::vector<IXML_Node*> found;
    ixmlWalkDescendants(top, [&](IXML_Node* node) {
        if (ixmlNode_getNodeType(node) != eELEMENT_NODE)
            return;
        const char* tag = ixmlNode_getNodeName(node);
        if (!tag)
            return;
        if (local) {
            std::string_view full(tag);
            const auto colon = full.find(':');
            if (colon != std::string_view::npos)
                full.remove_prefix(colon + 1);
            if (full == name)
                found.push_back(node);
        } else if (name == tag) {
            found.push_back(node);
        }
    });
    return found;
}

// Reads the first child only, not the joined text of all children. An element without children, or
// whose first child is another element, gives nullopt rather than an empty string.
std::optional<std::string> ixmlFirstChildValue(IXML_Node* node)
{
    IXML_Node* child = node ? ixmlNode_getFirstChild(node) : nullptr;
    if (!child)
        return std::nullopt;
    const char* value = ixmlNode_getNodeValue(child);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string IxmlElement::tagName() const
{
    return m_node ? ixmlTextOf(ixmlNode_getNodeName(ixmlNodeOf(m_node))) : std::string();
}

// "u:Play" gives "Play"; a name without a colon is returned whole.
std::string IxmlElement::localName() const
{
    std::string name = tagName();
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::optional<std::string> IxmlElement::attribute(const std::string& name) const
{
    if (!m_node)
        return std::nullopt;
    // The cast holds because libixml's element structure begins with its node structure. Null
    // means the element has no such attribute.
    const char* value = ixmlElement_getAttribute(reinterpret_cast<IXML_Element*>(m_node), name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> IxmlElement::text() const
{
    return ixmlFirstChildValue(ixmlNodeOf(m_node));
}

// text() returns the value of whatever node comes first, a comment or CDATA section included; this
// tells whether it is a plain text node.
bool IxmlElement::firstChildIsText() const
{
    IXML_Node* child = m_node ? ixmlNode_getFirstChild(ixmlNodeOf(m_node)) : nullptr;
    return child && ixmlNode_getNodeType(child) == eTEXT_NODE;
}

// Searches at any depth below this element, unlike children().
std::vector<IxmlElement> IxmlElement::elements(const std::string& name) const
{
    std::vector<IxmlElement> out;
    for (IXML_Node* node : ixmlMatching(ixmlNodeOf(m_node), name, false))
        out.push_back(IxmlElement(node, m_document));
    return out;
}

std::vector<IxmlElement> IxmlElement::elementsByLocalName(const std::string& name) const
{
    std::vector<IxmlElement> out;
    for (IXML_Node* node : ixmlMatching(ixmlNodeOf(m_node), name, true))
        out.push_back(IxmlElement(node, m_document));
    return out;
}

// Direct child elements only; text, comments and other nodes between them are skipped.
std::vector<IxmlElement> IxmlElement::children() const
{
    std::vector<IxmlElement> out;
    if (!m_node)
        return out;
    for (IXML_Node* node = ixmlNode_getFirstChild(ixmlNodeOf(m_node)); node; node = ixmlNode_getNextSibling(node))
        if (ixmlNode_getNodeType(node) == eELEMENT_NODE)
            out.push_back(IxmlElement(node, m_document));
    return out;
}

// Nullopt both when no element has the name and when the first one has no value; later matches are
// not tried.
std::optional<std::string> IxmlElement::firstText(const std::string& name) const
{
    const auto found = ixmlMatching(ixmlNodeOf(m_node), name, false);
    if (found.empty())
        return std::nullopt;
    return ixmlFirstChildValue(found.front());
}

// Const because the library's tree changes, not this handle. The new element becomes the last
// child and is returned so that attributes, text and children can be added to it. On failure the
// handle is empty, and further calls on it do nothing.
IxmlElement IxmlElement::appendElement(const std::string& name) const
{
    auto* document = static_cast<IXML_Document*>(m_document);
    if (!m_node || !document)
        return {};
    IXML_Element* element = ixmlDocument_createElement(document, name.c_str());
    if (!element)
        return {};
    ixmlNode_appendChild(ixmlNodeOf(m_node), reinterpret_cast<IXML_Node*>(element));
    return IxmlElement(element, m_document);
}

void IxmlElement::setAttribute(const std::string& name, const std::string& value) const
{
    if (m_node)
        ixmlElement_setAttribute(reinterpret_cast<IXML_Element*>(m_node), name.c_str(), value.c_str());
}

void IxmlElement::appendText(const std::string& text) const
{
    auto* document = static_cast<IXML_Document*>(m_document);
    if (!m_node || !document)
        return;
    if (IXML_Node* node = ixmlDocument_createTextNode(document, text.c_str()))
        ixmlNode_appendChild(ixmlNodeOf(m_node), node);
}

IxmlDocument::IxmlDocument() = default;

IxmlDocument::~IxmlDocument()
{
    m_release();
}

// The source is emptied so that only one wrapper frees the tree. Elements already handed out carry
// the library's document pointer, not this object's address, so they stay valid after a move.
IxmlDocument::IxmlDocument(IxmlDocument&& other) noexcept : m_document(other.m_document), m_owned(other.m_owned)
{
    other.m_document = nullptr;
    other.m_owned = false;
}

IxmlDocument& IxmlDocument::operator=(IxmlDocument&& other) noexcept
{
    if (this != &other) {
        // The old tree is freed first, which ends the use of elements taken from it. The
        // self-assignment test above keeps this from freeing the tree about to be kept.
        m_release();
        m_document = other.m_document;
        m_owned = other.m_owned;
        other.m_document = nullptr;
        other.m_owned = false;
    }
    return *this;
}

// A borrowed document is let go without being freed. Clearing both fields makes a second call
// harmless.
void IxmlDocument::m_release()
{
    if (m_document && m_owned)
        ixmlDocument_free(static_cast<IXML_Document*>(m_document));
    m_document = nullptr;
    m_owned = false;
}

IxmlDocument IxmlDocument::parse(std::string_view text, int* code)
{
    // A UTF-8 byte-order mark is allowed before the document; the library's parser refuses it.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    // The library's parser takes a null-terminated string, which a string_view does not promise.
    const std::string copy(text);
    IXML_Document* document = nullptr;
    const int result = ixmlParseBufferEx(copy.c_str(), &document);
    // Set on success too, so the caller can read it in either case.
    if (code)
        *code = result;
    if (result != IXML_SUCCESS) {
        if (document)
            ixmlDocument_free(document);
        return {};
    }
    return adopt(document);
}

// Parses the text twice: parseXmlTree serves only as a check, its tree and its reason being
// dropped, and parse() then builds the document returned. Text refused by the check is reported as
// IXML_SYNTAX_ERR.
IxmlDocument IxmlDocument::parseWellFormed(std::string_view text, int* code)
{
    XmlElement root;
    std::string why;
    if (!parseXmlTree(std::string(text), root, why)) {
        if (code)
            *code = IXML_SYNTAX_ERR;
        return {};
    }
    return parse(text, code);
}

IxmlDocument IxmlDocument::create()
{
    IXML_Document* document = nullptr;
    if (ixmlDocument_createDocumentEx(&document) != IXML_SUCCESS)
        return {};
    return adopt(document);
}

// Takes ownership: the document is freed with the wrapper, so the caller must not free it. Null
// gives an empty wrapper.
IxmlDocument IxmlDocument::adopt(void* document)
{
    IxmlDocument out;
    out.m_document = document;
    out.m_owned = document != nullptr;
    return out;
}

// The caller keeps ownership and must keep the document alive while this wrapper or its elements
// are in use.
IxmlDocument IxmlDocument::borrow(void* document)
{
    IxmlDocument out;
    out.m_document = document;
    out.m_owned = false;
    return out;
}

IxmlElement IxmlDocument::root() const
{
    if (!m_document)
        return {};
    // Comments and processing instructions may stand before the root element, so the first child
    // is not taken blindly.
    for (IXML_Node* node = ixmlNode_getFirstChild(static_cast<IXML_Node*>(m_document)); node;
         node = ixmlNode_getNextSibling(node))
        if (ixmlNode_getNodeType(node) == eELEMENT_NODE)
            return IxmlElement(node, m_document);
    return {};
}

// Starts at the document node, so the root element can match too; the same search from root()
// would leave it out.
std::vector<IxmlElement> IxmlDocument::elements(const std::string& name) const
{
    std::vector<IxmlElement> out;
    for (IXML_Node* node : ixmlMatching(static_cast<IXML_Node*>(m_document), name, false))
        out.push_back(IxmlElement(node, m_document));
    return out;
}

std::vector<IxmlElement> IxmlDocument::elementsByLocalName(const std::string& name) const
{
    std::vector<IxmlElement> out;
    for (IXML_Node* node : ixmlMatching(static_cast<IXML_Node*>(m_document), name, true))
        out.push_back(IxmlElement(node, m_document));
    return out;
}

std::optional<std::string> IxmlDocument::firstText(const std::string& name) const
{
    const auto found = ixmlMatching(static_cast<IXML_Node*>(m_document), name, false);
    if (found.empty())
        return std::nullopt;
    return ixmlFirstChildValue(found.front());
}

// Attaches to the document node itself: in a new document, the first element appended is the one
// root() returns.
IxmlElement IxmlDocument::appendElement(const std::string& name)
{
    auto* document = static_cast<IXML_Document*>(m_document);
    if (!document)
        return {};
    IXML_Element* element = ixmlDocument_createElement(document, name.c_str());
    if (!element)
        return {};
    ixmlNode_appendChild(static_cast<IXML_Node*>(m_document), reinterpret_cast<IXML_Node*>(element));
    return IxmlElement(element, m_document);
}

std::string IxmlDocument::toString() const
{
    if (!m_document)
        return {};
    DOMString text = ixmlNodetoString(static_cast<IXML_Node*>(m_document));
    std::string out = text ? std::string(text) : std::string();
    // The library allocated this string, so it is copied and then released with the library's own
    // function.
    if (text)
        ixmlFreeDOMString(text);
    return out;
}

}  // namespace Corvelane::Platform
