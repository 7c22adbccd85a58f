// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The artists-grid family: tiles of artists (library or streaming), loaded whole or paged,
// with index letters and the remote page of artists. The grid keeps no selection and has no
// "more" menu. Main thread, like the root.

#include "controller/lists/ListModel.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/records/NavItem.h"
#include "foundation/records/ObjectSource.h"
#include "presenters/lists/TilePictures.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class ListViewFactory;
class TrackCoverCache;

// One tile of an artists grid. A plain value.
struct ArtistItem {
    Data::ObjectSource objectSource = Data::ObjectSource::library;
    std::optional<Streaming::Service> service;
    std::string imageUri;
    // artist_id of a library artist, the service's id of a streaming artist.
    std::int64_t id = 0;
    std::string name;
    // Seconds since 1970; absent for no favourite date.
    std::optional<double> favoritedDate;
    // Files the tile under its index letter.
    std::string sortName;
    // Collation key, compared bytewise.
    std::string sortKey;
};

// The remote form of one tile. Any thread.
void writeArtistJson(const ArtistItem& item, Data::JsonWriter& writer);

class ArtistsListModel : public ListModel {
public:
    using ListModel::ListModel;
    ~ArtistsListModel() override;

    double viewHeight() const override { return itemSize + 45.0; }
    bool isEmpty() const override { return items.empty(); }
    // Without a view nothing changes, not even the tile size.
    void setItemSize(bool liveResizing, double size) override;
    // Until the first start only startLoading runs; then one fetch at a time.
    void reload(bool restoreScroll) override;
    // Above 50 tiles, all held, when the sort files them by letter.
    void computeIndexLetters() override;
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void reloadView(std::size_t index, bool singleItem) override;
    std::size_t firstVisibleItem() const override;
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    std::vector<std::size_t> selectedIndexes() const override { return {}; }
    void setSelectedIndexes(const std::vector<std::size_t>&) override {}
    void loadMoreIfNeeded(bool flag) override;
    void createView() override;
    void destroyView() override;

    // Family operations, in their order.
    virtual int artistListKind() const = 0;
    virtual void startLoading();
    virtual void fetchItems(std::function<void(bool)> done) = 0;
    virtual void fetchNextPage(std::function<void(bool)> done) { done(false); }
    virtual std::size_t savedFirstVisibleItem() const { return 0; }

    // The largest tile index in view; 0 without a view or when none is.
    std::size_t lastVisibleItemIndex() const;
    // The tile's portrait on the grid: a library artist's picture (its own, else a cover of its
    // albums), a streaming artist's from its address, fetched once per artist and size however
    // many tiles ask. It reaches the tile only while the tile still shows that artist; the grid
    // gets no bytes (the missing portrait) when none can be had, at once for a streaming artist
    // without an address. Window grids only; nothing for no such tile. Main thread.
    void configureGridItem(std::size_t index);
    // The artist's page, as a child of the page shown.
    void openArtist(std::int64_t id, std::optional<Streaming::Service> service, const std::string& name);
    // The pixels a portrait is asked at.
    static constexpr std::uint32_t kPortraitPixels = 600;

    std::vector<ArtistItem> items;
    std::size_t totalCount = 0;
    std::shared_ptr<ListViewFactory> viewFactory;
    // How portraits are fetched; unset: the library's resolver, web pictures through the
    // streaming registry.
    TilePictureFetch pictureFetch;
    // Shows a page; none: the tiles open nothing.
    std::function<void(const Data::NavItem&)> navigate;

protected:
    bool m_started = false;

private:
    std::shared_ptr<TrackCoverCache> m_portraits;
    void m_writePage(std::size_t offset, std::size_t limit, const PageReply& reply);
};

}  // namespace Corvelane::Controller
