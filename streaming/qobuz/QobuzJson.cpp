#include "streaming/qobuz/QobuzJson.h"

#include <rapidjson/document.h>

namespace Corvelane::Streaming {

QobuzDocument::QobuzDocument(const std::uint8_t* data, std::size_t length)
    : m_document(std::make_unique<rapidjson::Document>())
{
    if (!data) return;
    m_document->Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data), length);
}

QobuzDocument::~QobuzDocument() = default;

const Data::JsonValue* QobuzDocument::object() const
{
    if (m_document->HasParseError() || !m_document->IsObject()) return nullptr;
    return m_document.get();
}

}  // namespace Corvelane::Streaming
