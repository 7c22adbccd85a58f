// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The genres, moods or categories of one streaming service (HRA or TIDAL) as a grid of
// tiles; a tile opens that genre's page. Main thread; the service and the picture downloads
// answer on their own threads.

#include "presenters/lists/ItemsSelectionListModel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class SelectionStreamingGenreListModel : public ItemsSelectionListModel {
public:
    static constexpr int kContentKind = 6;

    // The tiles of a request, or a failure; may come on any thread.
    using TilesAnswer = std::function<void(bool ok, std::vector<SelectionItem> tiles)>;
    // HRA's category grid of `kind`, with the editors'-playlists flag; false without a client.
    using HraCategories = std::function<bool(std::uint32_t kind, bool editorsPlaylists, TilesAnswer answer)>;
    // TIDAL's category list `list`; false without a client.
    using TidalCategories = std::function<bool(std::int32_t list, TilesAnswer answer)>;
    // (address, answer (ok, bytes)).
    using ImageFetch =
        std::function<void(const std::string& address, std::function<void(bool, std::vector<std::uint8_t>)>)>;

    struct Sources {
        HraCategories hra;
        TidalCategories tidal;
        ImageFetch images;
    };

    SelectionStreamingGenreListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                     std::int64_t integerId, Sources sources);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    // A tile without an address loads nothing; a picture whose tile was replaced meanwhile
    // (another fetch) is dropped; a failed or empty download shows the missing cover.
    void loadItemImage(std::size_t index) override;
    Data::NavViewType itemViewType(const SelectionItem&) const override { return Data::NavViewType::streamingGenre; }
    std::optional<int> navigationIntegerId() const override { return static_cast<int>(integerId); }
    // A tile index that names no tile opens nothing.
    void openItem(std::size_t index) override;
    // HRA: the grid of kind integerId (the editors' playlists for 1); TIDAL: its genres.
    // Another service, or no client, fails at once. A failure empties the grid.
    void fetchItems(std::function<void(bool)> done) override;

    const Streaming::Service modelService;
    const std::int64_t integerId;
    // Where an opened tile goes; empty: nowhere.
    std::function<void(const Data::NavItem&)> navigate;

protected:
    // The answer that puts a request's tiles in the grid on the main thread (a failure empties
    // it) and then tells `done`; an answer to a fetch another one replaced tells false.
    TilesAnswer m_tilesAnswer(std::function<void(bool)> done);

    Sources m_sources;
};

}  // namespace Corvelane::Controller
