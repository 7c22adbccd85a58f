// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editors' side of the one journalled finish every save of tags ends through (see
// library/tags/JournalledTagSave.h): what the popup says of a save that did not stand.

#include "library/tags/JournalledTagSave.h"
#include "presenters/metadata/AlbumFileTags.h"

#include <string>

namespace Corvelane::Controller::Editor {

using Data::JournalledTagSave;
using Data::noteTagSaveInLibrary;
using Data::saveTagsJournalled;

// The popup's text for what went wrong with `save`, with the reasons of the files that
// failed; empty when nothing did. Any thread.
std::string tagSaveErrorText(const JournalledTagSave& save);

}  // namespace Corvelane::Controller::Editor
