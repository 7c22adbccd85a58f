// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A streaming service's HTML description turned into text the program draws itself: runs of
// plain, bold or italic text in paragraphs, nothing fetched, nothing run, no local file read.

#include "platform/libxml2/HtmlStyledText.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace Corvelane::Util {

using Platform::StyledRun;
using Platform::StyledText;

// Larger descriptions are not parsed at all.
constexpr std::size_t kHtmlDescriptionMaxBytes = std::size_t(1) << 20;

// The styled text of `bytes`, an HTML document or fragment in UTF-8. None when it cannot be
// read as such (empty, not valid UTF-8, above kHtmlDescriptionMaxBytes): the caller then shows
// the bytes as plain text. Any thread.
std::optional<StyledText> htmlToStyledText(std::string_view bytes);

}  // namespace Corvelane::Util
