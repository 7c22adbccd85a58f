/*
 * Parses the bytes once, at construction, and keeps the outcome: root() turns a parse error into
 * nullptr and object() builds on it, so a caller has one pointer to test.
 */
#include "foundation/records/JsonDocument.h"

#include <rapidjson/document.h>

namespace Corvelane::Data {

JsonDocument::JsonDocument(const char* data, std::size_t length) : m_document(std::make_unique<rapidjson::Document>())
{
    if (!data) {
        m_document->Parse("");
        return;
    }
    m_document->Parse<rapidjson::kParseIterativeFlag>(data, length);
}

JsonDocument::JsonDocument(const std::uint8_t* data, std::size_t length)
    : JsonDocument(reinterpret_cast<const char*>(data), length)
{
}

JsonDocument::~JsonDocument() = default;

const JsonValue* JsonDocument::root() const
{
    // The document is itself the root value, so the pointer is valid only while this object lives.
    return m_document->HasParseError() ? nullptr : m_document.get();
}

const JsonValue* JsonDocument::object() const
{
    const JsonValue* value = root();
    return value && value->IsObject() ? value : nullptr;
}

}  // namespace Corvelane::Data
