// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <string>

namespace Corvelane::Platform {

namespace {

// Walks `text` outside its strings, calling `bracket(i, c)` for each bracket.
template <typename Bracket>
void forEachBracket(std::string_view text, std::size_t from, Bracket&& bracket)
{
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = from; i < text.size(); ++i) {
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
        if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{' || c == ']' || c == '}') && !bracket(i, c))
            return;
    }
}

// `text` with every value that opens deeper than `maxDepth` written as null: the rest of the
// text keeps its meaning (a neighbour of a damaged element is still read), and nothing parsed
// from it nests deeper than the limit.
std::string withDeepValuesAsNull(std::string_view text, std::size_t maxDepth)
{
    std::string out;
    out.reserve(text.size());
    std::size_t depth = 0;
    std::size_t copied = 0;
    std::size_t skipping = 0;  // open brackets of the value being left out
    forEachBracket(text, 0, [&](std::size_t i, char c) {
        const bool opens = c == '[' || c == '{';
        if (skipping) {
            skipping += opens ? 1 : -1;
            if (!skipping)
                copied = i + 1;
            return true;
        }
        if (opens && depth == maxDepth) {
            out.append(text.substr(copied, i - copied)).append("null");
            skipping = 1;
            return true;
        }
        if (opens)
            ++depth;
        else if (depth > 0)
            --depth;
        return true;
    });
    // A value still open at the end is left out whole; the parse then reports the missing
    // brackets of its parents.
    if (!skipping)
        out.append(text.substr(copied));
    return out;
}

template <unsigned flags>
void parseWith(rapidjson::Document& document, std::string_view text)
{
    document.Parse<rapidjson::kParseIterativeFlag | flags>(text.data(), text.size());
}

}  // namespace

std::size_t jsonNestingExceededAt(std::string_view text, std::size_t maxDepth)
{
    std::size_t depth = 0;
    std::size_t found = std::string_view::npos;
    forEachBracket(text, 0, [&](std::size_t i, char c) {
        if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                found = i;
                return false;
            }
        } else if (depth > 0) {
            --depth;
        }
        return true;
    });
    return found;
}

bool parseJsonText(rapidjson::Document& document, std::string_view text, JsonParseMode mode)
{
    std::string shallow;
    if (jsonNestingExceededAt(text) != std::string_view::npos) {
        shallow = withDeepValuesAsNull(text, kJsonMaxDepth);
        text = shallow;
    }
    switch (mode) {
    case JsonParseMode::standard:
        parseWith<0>(document, text);
        break;
    case JsonParseMode::fullPrecision:
        parseWith<rapidjson::kParseFullPrecisionFlag>(document, text);
        break;
    case JsonParseMode::validateEncoding:
        parseWith<rapidjson::kParseValidateEncodingFlag>(document, text);
        break;
    }
    return !document.HasParseError();
}

}  // namespace Corvelane::Platform
