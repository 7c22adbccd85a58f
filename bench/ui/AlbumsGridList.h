// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The albums grid's list for the interface benchmarks: `count` albums "Album N" by "Artist
// N mod 700", each with picture N, answered at once from memory. Main thread.

#include "library/tracks/Track.h"
#include "presenters/lists/VignettesListModel.h"

#include <functional>
#include <string>
#include <utility>

namespace Corvelane::Bench {

class AlbumsGridList final : public Controller::VignettesListModel {
public:
    explicit AlbumsGridList(int count) : VignettesListModel(nullptr, Controller::ListModelMode::App)
    {
        for (int index = 0; index < count; ++index) {
            Controller::VignetteItem tile;
            tile.albumId = index + 1;
            tile.imageId = index;
            tile.title = "Album " + std::to_string(index);
            tile.subtitle = "Artist " + std::to_string(index % 700);
            items.push_back(std::move(tile));
        }
    }
    int contentKind() const override { return 0; }
    bool isLocalContent() const override { return true; }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
    void fetchItemTracks(std::size_t, TracksAnswer answer) override { answer({}); }
    void reload(bool) override { reloadView(0, false); }
};

}  // namespace Corvelane::Bench
