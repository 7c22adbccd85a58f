// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The index letters of a list from the texts its rows or tiles are filed under, in list
// order. Any thread.

#include "controller/lists/ListModel.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Controller {

// One letter for each new initial, at the first position filed under it: the initial without
// its marks, upper-cased (the first code point, never half of one). Leading zeros of a number
// are dropped ("007" is filed under "7"). Empty texts before any letter give an empty letter;
// later ones, and a number that orders before the last letter, file under the letter before
// them; a letter already given is not given twice. Fewer than two letters give none: one letter
// helps nobody find anything.
std::vector<IndexLetter> indexLettersOfTexts(const std::vector<std::string>& texts);
// The same for `count` texts asked of `textAt` in list order; a text need only last until the
// next one is asked for, so a list of many rows lends its own texts instead of copying them.
std::vector<IndexLetter> indexLettersOf(std::size_t count, const std::function<std::string_view(std::size_t)>& textAt);

}  // namespace Corvelane::Controller
