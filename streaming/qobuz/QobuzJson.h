#pragma once
// A Qobuz reply read as JSON: exactly the body's bytes go to the iterative parser (deep
// nesting cannot exhaust the stack; a zero byte or trailing bytes make the reply unreadable),
// and members are reached only through the checked accessors of JsonAccess.

#include "foundation/records/JsonAccess.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Corvelane::Streaming {

class QobuzDocument {
public:
    QobuzDocument(const std::uint8_t* data, std::size_t length);
    ~QobuzDocument();
    QobuzDocument(const QobuzDocument&) = delete;
    QobuzDocument& operator=(const QobuzDocument&) = delete;

    // The root when the body parsed as a JSON object; nullptr otherwise.
    const Data::JsonValue* object() const;

private:
    std::unique_ptr<rapidjson::Document> m_document;
};

}  // namespace Corvelane::Streaming
