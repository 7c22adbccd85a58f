// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/util/Base64.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace Corvelane::Audio {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Byte → alphabet position. Built from the alphabet itself rather than from ctype tests, so
// the locale can never widen the accepted set (bytes 0x80 and above are never letters here).
constexpr std::array<std::uint8_t, 256> makeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kNotInAlphabet;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Appends the bytes of `count` collected positions (2, 3 or 4 of them) to `out`.
void appendGroup(const std::uint8_t (&group)[4], std::size_t count, std::string& out)
{
    out.push_back(static_cast<char>((group[0] << 2) | ((group[1] >> 4) & 0x3)));
    if (count > 2)
        out.push_back(static_cast<char>(((group[1] & 0xF) << 4) | ((group[2] >> 2) & 0xF)));
    if (count > 3)
        out.push_back(static_cast<char>(((group[2] & 0x3) << 6) | group[3]));
}

[[noreturn]] void invalid()
{
    throw std::runtime_error("Invalid Base64 text");
}

}  // namespace

std::string base64Encode(const void* bytes, std::size_t length)
{
    std::string out;
    if (length == 0 || bytes == nullptr)
        return out;
    // Sized once and written through a pointer: appending character by character costs
    // a capacity check per character on megabyte covers.
    out.resize(base64EncodedSize(length));
    base64EncodeTo(bytes, length, out.data());
    return out;
}

void base64EncodeTo(const void* bytes, std::size_t length, char* p)
{
    if (length == 0 || bytes == nullptr)
        return;
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned x = in[i], y = in[i + 1], z = in[i + 2];
        *p++ = kAlphabet[x >> 2];
        *p++ = kAlphabet[((x & 3) << 4) | (y >> 4)];
        *p++ = kAlphabet[((y & 15) << 2) | (z >> 6)];
        *p++ = kAlphabet[z & 63];
    }
    const std::size_t left = length - i;
    if (left > 0) {
        const unsigned x = in[i];
        const unsigned y = left > 1 ? in[i + 1] : 0;
        *p++ = kAlphabet[x >> 2];
        *p++ = kAlphabet[((x & 3) << 4) | (y >> 4)];
        *p++ = left > 1 ? kAlphabet[(y & 15) << 2] : '=';
        *p++ = '=';
    }
}

std::string base64Encode(std::string_view bytes)
{
    return base64Encode(bytes.data(), bytes.size());
}

std::string base64Decode(const std::string& text)
{
    std::string out;
    if (text.empty())
        return out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint8_t group[4];
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t value = kDecodeTable[static_cast<unsigned char>(text[i])];
        if (value == kNotInAlphabet)
            break;  // "=", a blank, a URL-safe character or a line break at the start
        group[count++] = value;
        if (count == 4) {
            appendGroup(group, 4, out);
            count = 0;
        }
        ++i;
        while (i < text.size() && isLineBreak(text[i]))
            ++i;
    }
    if (count >= 2) {
        for (std::size_t k = count; k < 4; ++k)
            group[k] = 0;
        appendGroup(group, count, out);
    }
    return out;
}

std::string base64DecodeStrict(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint8_t group[4];
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isLineBreak(c))
            continue;
        if (c == '=')
            break;
        const std::uint8_t value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet)
            invalid();
        group[count++] = value;
        if (count == 4) {
            appendGroup(group, 4, out);
            count = 0;
        }
    }
    // Padding: exactly what completes the last group, then only line breaks.
    std::size_t pads = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '=')
            ++pads;
        else if (!isLineBreak(text[i]))
            invalid();
    }
    if (count == 1 || (pads != 0 && (count < 2 || count + pads != 4)))
        invalid();
    if (count >= 2) {
        // The unused low bits of the last character must be zero, or two texts would
        // decode to the same bytes.
        const std::uint8_t last = group[count - 1];
        if ((count == 2 && (last & 0xF) != 0) || (count == 3 && (last & 0x3) != 0))
            invalid();
        for (std::size_t k = count; k < 4; ++k)
            group[k] = 0;
        appendGroup(group, count, out);
    }
    return out;
}

}  // namespace Corvelane::Audio
