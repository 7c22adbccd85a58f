#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

namespace Corvelane::Platform {

std::size_t jsonNestingExceededAt(std::string_view text, std::size_t maxDepth)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return i;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return std::string_view::npos;
}

bool parseJsonText(rapidjson::Document& document, std::string_view text, JsonParseMode mode)
{
    // Cut where the text nests too deeply: a bracket is still open there, so the parse fails
    // at that very byte, and what is parsed stays within the limit.
    const std::size_t tooDeep = jsonNestingExceededAt(text);
    const std::size_t length = tooDeep == std::string_view::npos ? text.size() : tooDeep;
    switch (mode) {
    case JsonParseMode::standard:
        document.Parse<rapidjson::kParseIterativeFlag>(text.data(), length);
        break;
    case JsonParseMode::fullPrecision:
        document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(text.data(), length);
        break;
    case JsonParseMode::validateEncoding:
        document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(), length);
        break;
    }
    if (tooDeep != std::string_view::npos && !document.HasParseError())
        document.Parse<rapidjson::kParseIterativeFlag>("", 0);
    return !document.HasParseError();
}

}  // namespace Corvelane::Platform
