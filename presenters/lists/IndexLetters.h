#pragma once
// The index letters of a list from the texts its rows or tiles are filed under, in list
// order. Any thread.

#include "controller/lists/ListModel.h"

#include <string>
#include <vector>

namespace Corvelane::Controller {

// One letter for each new initial, at the first position filed under it: the initial without
// its marks, upper-cased. Leading zeros of a number are dropped ("007" is filed under "7"). An
// empty text, or a number that orders before the last letter, files under the letter before
// it; a letter already given is not given twice. Fewer than two letters give none: one letter
// helps nobody find anything.
std::vector<IndexLetter> indexLettersOfTexts(const std::vector<std::string>& texts);

}  // namespace Corvelane::Controller
