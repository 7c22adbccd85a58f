// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/events/EventJson.h"

#include "foundation/text/JsonPlainRun.h"
#include "foundation/util/Strings.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace Corvelane::Remote {

namespace {

// Builds JSON directly in one string, with no document tree, beside helpers that repair, shorten
// and escape text. Values pass through one separator step, which reads a stack with one flag per
// open object or array to decide whether a comma is due. A key is written as a string and then
// marks that its value comes next, so that value gets no comma. The caller must pair each begin
// with its matching end and write a key before each value in an object.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string sanitiseUtf8(std::string_view text)
{
    return Util::utf8WithReplacement(text);
}

std::string cutUtf8(std::string_view text, std::size_t maxBytes)
{
    std::string whole = sanitiseUtf8(text);
    if (whole.size() <= maxBytes) return whole;
    // The text is longer than maxBytes here, so whole[end] exists. Cutting "aé" (61 C3 A9) at 2
    // finds the continuation byte A9 at index 2 and steps back to 1, leaving "a" and no half
    // character.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(whole[end]) & 0xC0) == 0x80) --end;
    whole.resize(end);
    return whole;
}

// maxBytes applies before escaping: one byte can become four, so the result may be longer.
std::string logSafe(std::string_view text, std::size_t maxBytes)
{
    const std::string cut = cutUtf8(text, maxBytes);
    std::string out;
    out.reserve(cut.size());
    static const char* digits = "0123456789abcdef";
    for (const char ch : cut) {
        const auto c = static_cast<unsigned char>(ch);
        // The backslash is escaped as well, so a literal "\x0a" in the text comes out as "\x5cx0a"
        // and differs from an escaped line feed.
        if (c < 0x20 || c == 0x7F || c == '\\') {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += ch;
        }
    }
    if (text.size() > maxBytes) out += "...";
    return out;
}

EventJson::EventJson(char letter)
{
    if (letter != '\0') m_text.push_back(letter);
}

void EventJson::m_separator()
{
    // In {"a":1,"b":2} the key "a" sets the object's flag without a comma, the 1 uses up
    // m_afterKey and returns here, and the key "b" finds the flag set and writes the comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasValue.empty()) {
        if (m_hasValue.back()) {
            m_text.push_back(',');
            if (m_breakNext) m_text.push_back('\n');
        }
        m_hasValue.back() = true;
    }
    // A break is written only after a comma, so one asked for before a container's first element
    // is dropped here.
    m_breakNext = false;
}

EventJson& EventJson::beginObject()
{
    m_separator();
    m_text.push_back('{');
    m_hasValue.push_back(false);
    return *this;
}

EventJson& EventJson::endObject()
{
    // No separator is needed: beginObject already counted this object as a value of its parent,
    // whose flag the pop brings back.
    m_text.push_back('}');
    m_hasValue.pop_back();
    return *this;
}

EventJson& EventJson::beginArray()
{
    m_separator();
    m_text.push_back('[');
    m_hasValue.push_back(false);
    return *this;
}

EventJson& EventJson::endArray()
{
    m_text.push_back(']');
    m_hasValue.pop_back();
    return *this;
}

EventJson& EventJson::lineBreak()
{
    m_breakNext = true;
    return *this;
}

EventJson& EventJson::key(std::string_view name)
{
    string(name);
    m_text.push_back(':');
    m_afterKey = true;
    return *this;
}

EventJson& EventJson::string(std::string_view text)
{
    m_separator();
    static const char* digits = "0123456789abcdef";
    // Room for the text and a line feed's escape every few dozen bytes: a report of tens of
    // kilobytes then grows the buffer once, not once per doubling.
    m_text.reserve(m_text.size() + text.size() + text.size() / 16 + 2);
    m_text.push_back('"');
    const char* const data = text.data();
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        // A run of printable ASCII that needs no escape goes in at once, eight bytes tested
        // at a time: a report of tens of kilobytes is mostly that.
        const std::size_t plain = Util::jsonPlainRunEnd(data, size, i, true);
        if (plain > i) {
            m_text.append(data + i, plain - i);
            i = plain;
            if (i == size) break;
        }
        const std::size_t length = Util::utf8SequenceLength(text, i);
        // Each bad byte becomes one replacement character and reading resumes at the next byte, so
        // a valid character right after it is kept.
        if (length == 0) {
            m_text.append(kReplacement.data(), kReplacement.size());
            ++i;
            continue;
        }
        if (length > 1) {
            m_text.append(data + i, length);
            i += length;
            continue;
        }
        const auto c = static_cast<unsigned char>(data[i++]);
        switch (c) {
        case '"': m_text.append("\\\"", 2); break;
        case '\\': m_text.append("\\\\", 2); break;
        case '\n': m_text.append("\\n", 2); break;
        case '\r': m_text.append("\\r", 2); break;
        case '\t': m_text.append("\\t", 2); break;
        case '\b': m_text.append("\\b", 2); break;
        case '\f': m_text.append("\\f", 2); break;
        default: {
            // Only a control character is left here.
            const char escape[6] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
            m_text.append(escape, sizeof escape);
        }
        }
    }
    m_text.push_back('"');
    return *this;
}

EventJson& EventJson::boolean(bool value)
{
    m_separator();
    m_text += value ? "true" : "false";
    return *this;
}

EventJson& EventJson::integer(std::int64_t value)
{
    m_separator();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
    return *this;
}

EventJson& EventJson::unsignedInteger(std::uint64_t value)
{
    m_separator();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
    return *this;
}

EventJson& EventJson::real(double value)
{
    // This comes before the separator because null() runs it itself; a second run would put a
    // comma in front of the value.
    if (!std::isfinite(value)) return null();
    m_separator();
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view written(buffer, static_cast<std::size_t>(result.ptr - buffer));
    m_text.append(written);
    // 2.0 is converted to "2" and becomes "2.0", while "1e+22" stays as it is, so the number still
    // reads as a real.
    if (written.find_first_of(".e") == std::string_view::npos) m_text += ".0";
    return *this;
}

EventJson& EventJson::null()
{
    m_separator();
    m_text += "null";
    return *this;
}

EventJson& EventJson::strings(const std::vector<std::string>& texts)
{
    beginArray();
    for (const auto& text : texts) string(text);
    return endArray();
}

}  // namespace Corvelane::Remote
