// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/SettingsPageWriter.h"

#include "foundation/text/JsonPlainRun.h"

#include <rapidjson/internal/dtoa.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

namespace Corvelane::Settings {

namespace {

// What a byte becomes inside a JSON string: 0 for itself, else the letter after the
// backslash ('u' for the six-character form). Bytes from 0x80 on pass unchanged, as the
// texts are UTF-8 already.
struct SettingsPageEscapes {
    char letter[256] = {};
    constexpr SettingsPageEscapes()
    {
        // The whole control range gets 'u' first and the short forms below overwrite their
        // entries, so this loop has to come before them.
        for (int c = 0; c < 0x20; ++c) letter[c] = 'u';
        letter['\b'] = 'b';
        letter['\t'] = 't';
        letter['\n'] = 'n';
        letter['\f'] = 'f';
        letter['\r'] = 'r';
        letter['"'] = '"';
        letter['\\'] = '\\';
    }
};
constexpr SettingsPageEscapes kSettingsPageEscapes;

}  // namespace

// Compact JSON straight into one string, the separators as a streaming writer puts them:
// a page is tens of kilobytes of text, which is appended in runs between the bytes that
// need escaping rather than byte by byte.
struct SettingsPageWriter::Impl {
    // One for each bracket still open, the innermost last.
    struct Level {
        bool inArray;
        std::size_t count;  // values written, keys included
    };
    std::string out;
    std::vector<Level> levels;
    // Set once the text has been finished, so that asking for the document again adds no second
    // bracket.
    bool closed = false;

    // Runs before every key and value and puts the separator that belongs there. In an object keys
    // and values alternate, so an even count means a key comes next and an odd one its value. For
    // {"a":1,"b":2} the counts 0, 1, 2 and 3 give nothing, a colon, a comma and a colon. A caller
    // that leaves out a value shifts all separators after it in that object.
    void prefix()
    {
        if (levels.empty()) return;
        Level& level = levels.back();
        if (level.count > 0) out.push_back(level.inArray || level.count % 2 == 0 ? ',' : ':');
        ++level.count;
    }
    void open(char bracket, bool array)
    {
        // Must come before the new level is pushed: the bracket counts as a value of the enclosing
        // level, while the new one starts at 0.
        prefix();
        out.push_back(bracket);
        levels.push_back({array, 0});
    }
    // Ends the innermost level; the caller passes the bracket that matches it. With nothing open
    // it does nothing.
    void close(char bracket)
    {
        if (levels.empty()) return;
        levels.pop_back();
        out.push_back(bracket);
    }
    void string(std::string_view text)
    {
        static constexpr char hexDigits[] = "0123456789ABCDEF";
        prefix();
        out.reserve(out.size() + text.size() + 2);
        out.push_back('"');
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Finds the end of the run that needs no escaping, which is the text's size when
            // nothing is left to escape. For a"b the first run is a, then the quote is escaped at
            // index 1, and the loop's own increment moves on to b, whose run ends the text.
            const std::size_t plain = Util::jsonPlainRunEnd(text.data(), text.size(), i, false);
            out.append(text.data() + i, plain - i);
            if (plain == text.size()) break;
            i = plain;
            const auto c = static_cast<unsigned char>(text[i]);
            const char letter = kSettingsPageEscapes.letter[c];
            out.push_back('\\');
            out.push_back(letter);
            if (letter == 'u') {
                out.append("00");
                out.push_back(hexDigits[c >> 4]);
                out.push_back(hexDigits[c & 0xF]);
            }
        }
        out.push_back('"');
    }
    template <class Integer>
    void integer(Integer number)
    {
        prefix();
        // The longest 64-bit number takes 20 characters with its sign, so to_chars cannot run out
        // of room and its error code is not looked at.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        out.append(digits, static_cast<std::size_t>(end - digits));
    }
    void real(double number)
    {
        prefix();
        // Not finite: no number is written, as the streaming writer leaves it.
        if (!std::isfinite(number)) return;
        char digits[25];
        // Returns the end of the digits and writes no terminator, hence the length from the
        // pointers. A whole number keeps a decimal place: 5 is written as 5.0.
        const char* end = rapidjson::internal::dtoa(number, digits, 324);
        out.append(digits, static_cast<std::size_t>(end - digits));
    }
};

SettingsPageWriter::SettingsPageWriter(std::size_t expectedBytes) : m_impl(std::make_unique<Impl>())
{
    m_impl->out.reserve(expectedBytes);
    // The page's array is opened at once, so each item written later is a value in it and gets its
    // comma from prefix().
    m_impl->open('[', true);
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
SettingsPageWriter::~SettingsPageWriter() = default;

void SettingsPageWriter::beginItem(const std::string& type)
{
    beginObject();
    key("type");
    value(type);
}

void SettingsPageWriter::key(const std::string& name)
{
    // Written just like a text value; the count in the open object alone decides whether it is a
    // key, so the calls have to alternate.
    m_impl->string(name);
}

void SettingsPageWriter::value(const std::string& text)
{
    m_impl->string(text);
}

void SettingsPageWriter::flag(bool on)
{
    m_impl->prefix();
    m_impl->out.append(on ? "true" : "false");
}

void SettingsPageWriter::real(double number)
{
    m_impl->real(number);
}

void SettingsPageWriter::beginArray()
{
    m_impl->open('[', true);
}

void SettingsPageWriter::endArray()
{
    m_impl->close(']');
}

void SettingsPageWriter::beginObject()
{
    m_impl->open('{', false);
}

void SettingsPageWriter::endObject()
{
    m_impl->close('}');
}

void SettingsPageWriter::endItem()
{
    endObject();
}

// The text goes in unescaped and counts as one value, even when it holds several items from
// takeItems(), which bring the commas between them along. It must not be empty, as the separator
// before it is already written.
void SettingsPageWriter::raw(const std::string& json)
{
    m_impl->prefix();
    m_impl->out.append(json);
}

void SettingsPageWriter::m_confirmation(const std::string& text, const std::string& button)
{
    // One text without the other leaves out both keys.
    if (text.empty() || button.empty())
        return;
    key("confirmationText");
    value(text);
    key("confirmationButton");
    value(button);
}

void SettingsPageWriter::m_heading(const char* type, const std::string& name, const std::string& help)
{
    beginItem(type);
    key("name");
    value(name);
    if (!help.empty()) {
        key("helptext");
        value(help);
    }
    endItem();
}

void SettingsPageWriter::pageHeader(const std::string& name, const std::string& help)
{
    m_heading("pageTitle", name, help);
}

void SettingsPageWriter::title(const std::string& name, const std::string& help)
{
    m_heading("title", name, help);
}

void SettingsPageWriter::subtitle(const std::string& name)
{
    beginItem("subtitle");
    key("name");
    value(name);
    endItem();
}

void SettingsPageWriter::info(const std::string& name, const std::string& reloadId)
{
    beginItem("info");
    if (!reloadId.empty()) {
        key("reloadId");
        value(reloadId);
    }
    key("name");
    value(name);
    endItem();
}

void SettingsPageWriter::boolean(const std::string& name, const std::string& settingId, bool on, bool enabled,
                                 const std::string& confirmationText, const std::string& confirmationButton)
{
    beginItem("boolean");
    key("name");
    value(name);
    key("settingId");
    value(settingId);
    key("boolValue");
    flag(on);
    m_confirmation(confirmationText, confirmationButton);
    key("enabled");
    flag(enabled);
    endItem();
}

void SettingsPageWriter::enumeration(const std::string& name, const std::string& settingId,
                                     const std::vector<std::string>& values, int selected, bool enabled,
                                     const std::string& confirmationText, const std::string& confirmationButton)
{
    beginItem("enum");
    key("name");
    value(name);
    key("settingId");
    value(settingId);
    key("enumValues");
    beginArray();
    for (const auto& choice : values)
        value(choice);
    endArray();
    key("selectedValueIndex");
    // Written as given; it is not compared with the number of values.
    m_impl->integer(selected);
    m_confirmation(confirmationText, confirmationButton);
    key("enabled");
    flag(enabled);
    endItem();
}

void SettingsPageWriter::action(const std::string& name, const std::string& actionId, const std::string& text,
                                bool enabled, const std::string& confirmationText,
                                const std::string& confirmationButton)
{
    beginItem("action");
    key("name");
    value(name);
    if (!text.empty()) {
        key("text");
        value(text);
    }
    key("actionId");
    value(actionId);
    m_confirmation(confirmationText, confirmationButton);
    key("enabled");
    flag(enabled);
    endItem();
}

void SettingsPageWriter::slider(const std::string& settingId, bool isInt, const std::string& text, bool enabled,
                                double minimum, double maximum, double current)
{
    beginItem("slider");
    key("settingId");
    value(settingId);
    for (const auto& [name, number] : {std::pair{"minValue", minimum}, {"maxValue", maximum}, {"currentValue", current}}) {
        key(name);
        // A cast of a double outside the 64-bit range is undefined, so the integer form is limited
        // to magnitudes below 9.2e18, just under 2^63. Within it 2.9 gives 2 and -2.9 gives -2;
        // anything larger, infinite or not a number gives 0.
        if (!isInt) real(number);
        else if (std::isfinite(number) && std::fabs(number) < 9.2e18) m_impl->integer(static_cast<std::int64_t>(number));
        else m_impl->integer(std::int64_t{0});
    }
    key("isInt");
    flag(isInt);
    key("text");
    value(text);
    key("enabled");
    flag(enabled);
    endItem();
}

void SettingsPageWriter::stepper(const std::string& minusActionId, const std::string& plusActionId,
                                 const std::string& text, bool enabled)
{
    beginItem("stepper");
    key("minusActionId");
    value(minusActionId);
    key("plusActionId");
    value(plusActionId);
    key("text");
    value(text);
    key("enabled");
    flag(enabled);
    endItem();
}

// Closes the page's array on the first call and returns a copy, so the buffer stays for the next
// one. Only one level is closed here, so every item must have been ended before.
std::string SettingsPageWriter::document()
{
    if (!m_impl->closed) {
        m_impl->close(']');
        m_impl->closed = true;
    }
    return m_impl->out;
}

std::string SettingsPageWriter::takeDocument()
{
    if (!m_impl->closed) {
        m_impl->close(']');
        m_impl->closed = true;
    }
    // The move empties the writer's buffer into the result, so a second call would not give the
    // page again.
    return std::move(m_impl->out);
}

// Marks the page closed without writing the final bracket, then drops the opening one:
// [{"a":1},{"b":2} becomes {"a":1},{"b":2}. It has to be called instead of document(), not after
// it, since that would have added the closing bracket. With no items written the result is empty.
std::string SettingsPageWriter::takeItems()
{
    m_impl->closed = true;
    m_impl->out.erase(0, 1);  // the opening bracket
    return std::move(m_impl->out);
}

}  // namespace Corvelane::Settings
