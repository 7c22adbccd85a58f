#pragma once
// The grid family: tiles, a selection, the tracks document of the selected tiles and the
// remote page of tiles. Main thread, like the root.

#include "controller/lists/ListModel.h"
#include "presenters/lists/VignetteItem.h"

#include <functional>
#include <memory>

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller {

class VignettesListModel : public ListModel {
public:
    using TracksAnswer = std::function<void(std::vector<Data::Track> tracks)>;

    using ListModel::ListModel;

    double viewHeight() const override { return itemSize + 70.0; }
    bool isEmpty() const override { return items.empty(); }
    void reload(bool restoreScroll) override;
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    bool canCopy() const override { return !m_selection.empty(); }
    // The document of the selected tiles' tracks. Only tiles whose tracks are at hand count:
    // the main thread never waits for a service; a tile that cannot answer at once empties
    // the copy (use copyAsync for those).
    std::string copy() override;
    // The same, answered on the main thread once every selected tile has answered.
    void copyAsync(std::function<void(std::string)> done);
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override { moreMenu.clear(); }

    // Family operations.
    virtual int itemKind() const { return 0; }
    // The page wants the items (first showing, or after a change of what is shown).
    virtual void reloadItems() { reload(true); }
    virtual void fetchItems(std::function<void(bool)> done) = 0;
    virtual void fetchNextPage(std::function<void(bool)> done) { done(false); }
    // The tracks of one tile. Must answer exactly once, also on failure (with none).
    virtual void fetchItemTracks(std::size_t index, TracksAnswer answer) = 0;
    virtual bool canDropStreamingPlaylist(Streaming::Service, const std::string&) const { return false; }
    virtual void dropStreamingPlaylist(Streaming::Service, const std::string&) {}

    std::vector<VignetteItem> items;
    std::size_t itemCount = 0;
    std::size_t trackCount = 0;
    double totalDuration = 0.0;
    std::size_t pageSize = 50;
    std::atomic<bool> fetchInProgress{false};
    bool busy = false;
    bool reloadPending = false;
    // The summary under the page title.
    std::function<void(const std::string&)> infoTextCallback = [](const std::string&) {};

protected:
    std::size_t selectableCount() const override { return items.size(); }

};

}  // namespace Corvelane::Controller
