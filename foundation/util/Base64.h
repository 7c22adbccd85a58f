// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding) for bytes carried in JSON, playlist
// files and preferences. Bytes travel in std::string used as a byte container.

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvelane::Audio {

// Standard Base64 with padding, never a line break; empty input gives empty text. Any thread.
std::string base64Encode(const void* bytes, std::size_t length);
std::string base64Encode(std::string_view bytes);
// The length of the encoded text of `length` bytes.
constexpr std::size_t base64EncodedSize(std::size_t length) { return (length + 2) / 3 * 4; }
// Writes the encoded text of the bytes to `out`, which holds base64EncodedSize(length)
// characters, for a caller that places the text itself. Any thread.
void base64EncodeTo(const void* bytes, std::size_t length, char* out);

// Lenient decoding for stored data written by earlier versions and peers: reads groups of
// the 64 alphabet characters and stops quietly at "=" or at the first other character.
// Line feeds and carriage returns after a character are skipped (wrapped text), but one at
// the very start ends the reading. A last partial group of 2 or 3 characters gives 1 or 2
// bytes; a lone last character gives none. Never fails. Any thread.
std::string base64Decode(const std::string& text);

// Strict decoding for input that must be whole: only alphabet characters, line breaks
// between them, and at most two "=" that complete the last group of four (the padding may
// also be left out). Anything else, a lone last character, or non-zero bits after the last
// byte throws std::runtime_error("Invalid Base64 text"). Any thread.
std::string base64DecodeStrict(std::string_view text);

}  // namespace Corvelane::Audio
