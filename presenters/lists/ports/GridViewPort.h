// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a grid of tiles (albums, playlists, artists, selection tiles) offers the list model
// that drives it. A window toolkit implements it; headless models have none. The model keeps
// every decision (which tile is first, which placeholder a tile gets), the port only draws and
// reports. Main thread.

#include "presenters/lists/GridSections.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// The drawn picture a tile shows when it has no image of its own.
enum class TilePlaceholder : std::int32_t { none = 0, missingCover = 1, radioLocation = 2, radioLanguage = 3 };

class GridViewPort {
public:
    virtual ~GridViewPort() = default;
    // The model is going away: the view must not call it again.
    virtual void detach() = 0;
    virtual void reloadAll() = 0;
    // The sections the grid showed at its last fill; 0 before the first.
    virtual std::size_t sectionCount() const { return 0; }
    // Brings the sections up to date as `batch` says; a grid that cannot draw one section
    // alone draws them all.
    virtual void applySectionBatch(const GridSectionBatch&) { reloadAll(); }
    virtual void reloadItem(std::size_t index) = 0;
    // The tiles from `from` to the last one are new.
    virtual void insertItems(std::size_t from) = 0;
    // The tiles whose frames meet the visible rectangle, in any order.
    virtual std::vector<std::size_t> visibleItemIndexes() const = 0;
    virtual void scrollTo(std::size_t index, bool animated) = 0;
    virtual bool viewAppeared() const = 0;
    virtual void setViewAppeared(bool appeared) = 0;
    virtual bool isLoaded() const = 0;
    virtual void setNeedToReload(bool need) = 0;
    virtual void updateCellSize(int retries) = 0;
    // Whether the user may fold the groups, as the list says at each reload.
    virtual void setCollapsibleGroups(bool) {}
    virtual void setLiveResizing(bool live) = 0;
    // Frozen while the grid's section of a page is not expanded: the page takes its wheels.
    virtual void setScrollFrozen(bool) {}
    // The window's pixels per point; 0 or less when the view has no window yet.
    virtual double backingScaleFactor() const = 0;
    // An asset name ("localasset://" addresses), image bytes, or the placeholder when both are
    // empty.
    virtual void setItemImage(std::size_t index, const std::vector<std::uint8_t>& imageBytes,
                              TilePlaceholder placeholder) = 0;
    virtual void setItemAsset(std::size_t index, const std::string& assetName) = 0;
    // Tile `index` is the one that plays (its cover under the playing mark) or no longer is;
    // `pauseButton`: its play button shows pause, the player not being paused.
    virtual void setItemPlaying(std::size_t, bool /*playing*/, bool /*pauseButton*/) {}
};

}  // namespace Corvelane::Controller
