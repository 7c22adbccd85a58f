// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fragment of HTML from outside (a streaming service's playlist description) read by
// libxml2's HTML parser into plain styled text: paragraphs of runs that are at most bold or
// italic. Nothing is fetched and nothing outside the text is kept: scripts, styles, images,
// frames and embedded objects are dropped with their content.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform {

struct StyledRun {
    std::string text;  // UTF-8, white space collapsed as a browser shows it
    bool bold = false;
    bool italic = false;

    bool operator==(const StyledRun&) const = default;
};

struct StyledText {
    // Paragraphs in order, none empty; a paragraph break lies between two of them.
    std::vector<std::vector<StyledRun>> paragraphs;

    // The runs' text, paragraphs joined by "\n".
    std::string plainText() const;
    bool operator==(const StyledText&) const = default;
};

// Parses `html` as an HTML document in UTF-8, without network access, error output or
// warnings. None when libxml2 builds no document (an empty text among others) or when the
// text is longer than `maxBytes`. Any thread.
std::optional<StyledText> parseHtmlStyledText(const std::string& html, std::size_t maxBytes);

}  // namespace Corvelane::Platform
