// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comparing human-written text: diacritic folding, collation keys, word splitting, title
// similarity and HTML tag removal. No state between calls; any thread. ICU's data must be
// available (the library database sets ICU up before anything else runs).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Platform {
class IcuCollator;
}

namespace Corvelane::Util {

// The text without its non-spacing marks ("Beyoncé" → "Beyonce"); case kept, letters
// without a decomposition ("ø", "ß") kept.
std::string removeDiacritics(std::string_view text);

// The bytes of the text's first UTF-8 sequence; a broken one counts as one byte (folding makes
// it a replacement character); 0 for an empty text.
std::size_t firstCharacterLength(std::string_view text);

// The first character of the text without its marks and upper-cased ("éa" → "E", "ßx" →
// "SS"); empty for an empty text. The letter an index files the text under.
std::string foldedInitial(std::string_view text);

// The collator's sort key of the text without its final zero byte: empty for an empty text,
// the text's own bytes when there is no collator. Keys of one collator compare byte-wise.
std::string collationKey(std::string_view text, const Platform::IcuCollator* collator);

// The pieces between runs of ASCII blanks and ASCII punctuation; a leading separator gives an
// empty first word, a trailing one no empty last word, an empty text one empty word.
std::vector<std::string> splitWords(std::string_view text);

// How alike two titles are, 0 to 1: words matched by byte edit distance, order ignored,
// unmatched words of the longer title weighing 0.4 each.
double titleSimilarity(std::string first, std::string second);

// Removes opening tags "<P<blank>…>" and closing tags "</P…>" whose name matches the
// regular-expression alternation P, then trims blanks and line feeds at both ends.
// Throws std::regex_error when P does not compile.
std::string stripHtmlTags(std::string_view text, const std::string& tagPattern);

}  // namespace Corvelane::Util
