// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The biography HTML of an outside encyclopaedia, made safe to show: the artist page and the
// companion app display it as HTML, so nothing of the reply may reach them but text and a
// few formatting elements without attributes.

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvelane::Online {

// Longest sanitised biography kept; the text is cut there and its open elements closed.
inline constexpr std::size_t MaxBiographyBytes = 64 * 1024;

// Keeps p, br, b, strong, i, em, ul, ol, li, sup, sub, small and blockquote, each without
// attributes and properly nested; drops every other tag but keeps its text, and drops
// scripts, styles, embedded frames and objects, forms and second-level headings with their
// content, and comments (an unterminated one to the end). Text characters that could open
// markup are escaped; well-formed character references are kept as they are. Linear in the
// input, whatever it holds.
std::string sanitiseBiographyHtml(std::string_view html);

}  // namespace Corvelane::Online
