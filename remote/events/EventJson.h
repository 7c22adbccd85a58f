// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one writer of pushed events: compact JSON where every text comes out as valid UTF-8
// (a broken sequence, such as a text cut in the middle of a character, becomes U+FFFD, so
// no client drops the frame) and a real that is not finite comes out as null. Numbers are
// written without the C locale.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Remote {

class EventJson {
public:
    // Starts the message with its event letter ('\0' for a bare JSON text).
    explicit EventJson(char letter = '\0');

    EventJson& beginObject();
    EventJson& endObject();
    EventJson& beginArray();
    EventJson& endArray();
    EventJson& key(std::string_view name);
    EventJson& string(std::string_view text);
    EventJson& boolean(bool value);
    EventJson& integer(std::int64_t value);
    EventJson& unsignedInteger(std::uint64_t value);
    // Shortest form that reads back the same, with a decimal point ("50.0"); null when not
    // finite.
    EventJson& real(double value);
    EventJson& null();
    EventJson& strings(const std::vector<std::string>& texts);
    // A line feed in place of the separator before the next member (the reload events'
    // layout).
    EventJson& lineBreak();

    const std::string& text() const { return m_text; }
    std::string take() { return std::move(m_text); }

private:
    void m_separator();

    std::string m_text;
    // Per open container: whether a value was written (a comma is due).
    std::vector<bool> m_hasValue;
    bool m_afterKey = false;
    bool m_breakNext = false;
};

// `text` as valid UTF-8: every byte that starts no well-formed sequence becomes U+FFFD.
std::string sanitiseUtf8(std::string_view text);

// At most `maxBytes` bytes of valid UTF-8, never ending inside a character.
std::string cutUtf8(std::string_view text, std::size_t maxBytes);

// Outside text for a log line: control characters escaped as \xNN, at most `maxBytes` of it.
std::string logSafe(std::string_view text, std::size_t maxBytes = 256);

}  // namespace Corvelane::Remote
