// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/IndexLetters.h"

#include "foundation/text/TextFolding.h"

#include <algorithm>
#include <unordered_set>
#include <string_view>

namespace Corvelane::Controller {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "007" → "7"; "00A" and "000" stay as they are.
std::string_view withoutLeadingZeros(std::string_view text)
{
    if (text.size() < 2 || text.front() != '0') return text;
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos || text[first] < '1' || text[first] > '9') return text;
    return text.substr(first);
}

}  // namespace

std::vector<IndexLetter> indexLettersOfTexts(const std::vector<std::string>& texts)
{
    return indexLettersOf(texts.size(), [&texts](std::size_t i) -> std::string_view { return texts[i]; });
}

std::vector<IndexLetter> indexLettersOf(std::size_t count, const std::function<std::string_view(std::size_t)>& textAt)
{
    std::vector<IndexLetter> letters;
    std::unordered_set<std::string> given;
    // Lists come sorted, so neighbours mostly share their first character: its letter is
    // folded once for the run, and looked for among those given once, not once a row.
    std::string lastInitial;
    std::string lastLetter;
    bool lastLetterLookedFor = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = withoutLeadingZeros(textAt(i));
        if (text.empty()) {
            // Rows without a text before any letter are filed under an empty one.
            if (letters.empty()) {
                letters.push_back({std::string(), static_cast<std::int64_t>(i)});
                given.insert(std::string());
            }
            continue;
        }
        // Numbers sort byte-wise, so "10" comes before "9": a number below the last letter
        // stays under it.
        if (isDigit(text.front()) && !letters.empty() && text < std::string_view(letters.back().letter)) continue;
        const std::string_view initial = text.substr(0, Util::firstCharacterLength(text));
        if (initial != lastInitial || !lastLetterLookedFor) {
            std::string letter = Util::foldedInitial(text);
            lastInitial.assign(initial);
            // Two initials may fold to one letter ("e" and "é"): the run goes on.
            if (lastLetterLookedFor && letter == lastLetter) continue;
            lastLetter = std::move(letter);
            lastLetterLookedFor = true;
            if (given.insert(lastLetter).second) letters.push_back({lastLetter, static_cast<std::int64_t>(i)});
        }
    }
    if (letters.size() < 2) letters.clear();
    return letters;
}

}  // namespace Corvelane::Controller
