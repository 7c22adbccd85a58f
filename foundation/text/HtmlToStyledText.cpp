// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/text/HtmlToStyledText.h"

#include "foundation/util/Strings.h"

#include <string>

namespace Corvelane::Util {

std::optional<StyledText> htmlToStyledText(std::string_view bytes)
{
    // libxml2 would read invalid UTF-8 as another character set and show mangled letters.
    if (bytes.empty() || bytes.size() > kHtmlDescriptionMaxBytes || !isValidUtf8(bytes))
        return std::nullopt;
    return Platform::parseHtmlStyledText(std::string(bytes), kHtmlDescriptionMaxBytes);
}

}  // namespace Corvelane::Util
