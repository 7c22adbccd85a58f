#pragma once
// The index letters of a list from the texts its rows or tiles are filed under, in list
// order. Any thread.

#include "controller/lists/ListModel.h"

#include <string>
#include <vector>

namespace Corvelane::Controller {

// One letter for each new initial, at the first position filed under it: the initial without
// its marks, upper-cased (the first code point, never half of one). Leading zeros of a number
// are dropped ("007" is filed under "7"). Empty texts before any letter give an empty letter;
// later ones, and a number that orders before the last letter, file under the letter before
// them; a letter already given is not given twice. Fewer than two letters give none: one letter
// helps nobody find anything.
std::vector<IndexLetter> indexLettersOfTexts(const std::vector<std::string>& texts);

}  // namespace Corvelane::Controller
