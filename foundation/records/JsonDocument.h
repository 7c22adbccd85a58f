#pragma once
// A reply from outside read as JSON: exactly the given bytes go to the iterative parser (deep
// nesting cannot exhaust the stack; trailing bytes or a zero byte make the text unreadable),
// and members are reached only through the checked accessors of JsonAccess.

#include "foundation/records/JsonAccess.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Corvelane::Data {

class JsonDocument {
public:
    // A null `data` reads as unreadable. Any thread.
    JsonDocument(const std::uint8_t* data, std::size_t length);
    JsonDocument(const char* data, std::size_t length);
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // The root when the text parsed; nullptr otherwise.
    const JsonValue* root() const;
    // The root when the text parsed as an object; nullptr otherwise.
    const JsonValue* object() const;

private:
    std::unique_ptr<rapidjson::Document> m_document;
};

}  // namespace Corvelane::Data
