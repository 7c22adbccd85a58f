// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The places, languages or genres of the radio and podcast directory, one level of them, in
// pages of 20; a tile opens the next level or the stations (or podcasts) of its value. Main
// thread; the directory and the picture downloads answer on their own threads.

#include "presenters/lists/ItemsSelectionListModel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class RadioSelectionListModel final : public ItemsSelectionListModel {
public:
    static constexpr int kContentKind = 7;
    static constexpr std::int64_t kPageSize = 20;
    // (podcasts, filter kind, parent value, offset, answer (ok, total, the page's values)).
    using FilterValues = std::function<void(bool podcasts, int filterKind, const std::string& parentPath,
                                            std::uint64_t offset,
                                            std::function<void(bool, std::uint64_t, std::vector<SelectionItem>)>)>;
    // (address, answer (ok, bytes)).
    using ImageFetch =
        std::function<void(const std::string& address, std::function<void(bool, std::vector<std::uint8_t>)>)>;

    RadioSelectionListModel(AppController* appController, ListModelMode mode, bool podcasts, int filterKind,
                            std::string parentPath, FilterValues values, ImageFetch images);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    // Only web addresses are fetched; a tile without one (or with another scheme) shows the
    // placeholder of its filter kind. An image of a tile that moved or went is dropped.
    void loadItemImage(std::size_t index) override;
    Data::NavViewType itemViewType(const SelectionItem& item) const override;
    std::optional<int> navigationIntegerId() const override { return filterKind; }
    // A tile index from a remote client that names no tile opens nothing.
    void openItem(std::size_t index) override;
    void fetchItems(std::function<void(bool)> done) override;
    // A failed page keeps the tiles and ends the paging.
    void fetchNextPage(std::function<void(bool)> done) override;
    int radioCategory() const override { return filterKind; }

    const bool podcasts;
    const int filterKind;
    const std::string parentPath;
    std::int64_t nextOffset = 0;
    // Where an opened tile goes; empty: nowhere.
    std::function<void(const Data::NavItem&)> navigate;

private:
    void m_request(std::int64_t offset, bool first, std::function<void(bool)> done);

    FilterValues m_values;
    ImageFetch m_images;
};

}  // namespace Corvelane::Controller
