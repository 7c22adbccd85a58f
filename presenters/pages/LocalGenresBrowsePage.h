// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The genres page of the local library: an album grid or a track list of every genre,
// sorted by the library-wide sort of its current mode. Main thread.

#include "presenters/pages/LocalModeBrowsePage.h"

namespace Corvelane::Controller {

class LocalGenresBrowsePage : public LocalModeBrowsePage {
public:
    // Starts as a track list; its mode is read from "GenresBrowseViewType" when it loads.
    explicit LocalGenresBrowsePage(const Data::LibraryPreferences& preferences);
};

// The folders page of the local library: the folder tree beside an album grid or a track
// list, by "FoldersBrowseViewType". Its header flags are set when it loads.
class LocalFoldersBrowsePage : public LocalModeBrowsePage {
public:
    explicit LocalFoldersBrowsePage(const Data::LibraryPreferences& preferences);
};

}  // namespace Corvelane::Controller
