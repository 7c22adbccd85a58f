// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The featured categories of TIDAL as a grid of tiles; a tile opens that category's browse
// page. Any other service has no such categories: its grid stays empty. Main thread; the
// service and the picture downloads answer on their own threads.

#include "presenters/lists/SelectionStreamingGenreListModel.h"

namespace Corvelane::Controller {

class SelectionStreamingBrowseListModel final : public SelectionStreamingGenreListModel {
public:
    static constexpr int kContentKind = 5;
    // The featured list of TIDAL's category lists.
    static constexpr std::int32_t kFeaturedCategoryList = 2;

    SelectionStreamingBrowseListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                      Sources sources);

    int contentKind() const override { return kContentKind; }
    Data::NavViewType itemViewType(const SelectionItem&) const override { return Data::NavViewType::streamingBrowse; }
    // Each tile keeps its own: which kinds of content its page shows.
    std::optional<int> navigationIntegerId() const override { return std::nullopt; }
    // A tile of the program's own ("localasset://" and a picture name) shows that picture
    // (the missing cover when the program has none of that name); any other as the genres'.
    void loadItemImage(std::size_t index) override;
    // A tile index that names no tile opens nothing.
    void openItem(std::size_t index) override;
    // TIDAL's featured categories. Another service, or no client, answers false before it
    // returns and leaves the tiles as they are; a failed request empties the grid.
    void fetchItems(std::function<void(bool)> done) override;
};

}  // namespace Corvelane::Controller
