// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The play-queue page: a live view of the local play queue in play order, with the counts
// of what is queued and what remains, and the table's edits turned into queue edits that
// each record one undo entry. Against the mirror of an external player the list is empty
// and every edit does nothing. Main thread.

#include "presenters/lists/TracksListModel.h"

#include <cstdint>

namespace Corvelane::Data {
struct DbChangeSet;
}

namespace Corvelane::Controller {

class LocalPlayQueue;
class PlayQueue;

class TracksPlayQueueListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 41;
    // Starts playback at a track index with a loading message (the playback controller's).
    using PlayRequest = std::function<void(std::size_t trackIndex, bool userAction, const std::string& message)>;

    TracksPlayQueueListModel(AppController* appController, ListModelMode mode, Data::LibraryDatabase* database,
                             std::shared_ptr<PlayQueue> queue, PlayRequest playRequest);
    ~TracksPlayQueueListModel() override;

    void close(bool saveLayout) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    void updatePlayingItem(std::optional<bool> favorite) override;
    // One item of its own: the library's plain playlists (folders as submenus) to add the
    // selected tracks to, left out when there is no such playlist; then the table's edit
    // entries. Built only beside a playlists panel.
    void buildMoreMenu() override;
    // The tracks of the display rows appended to a library playlist, one undo entry.
    bool addToPlaylist(std::int64_t playlistId, const std::vector<std::size_t>& rows) override;
    bool canCut() const override { return !m_selection.empty(); }
    bool canDelete() const override { return !m_selection.empty(); }
    void deleteSelection(bool isCut) override;
    bool canPaste(const std::string& text) const override;
    void paste(const std::string& text) override;
    bool playFrom(std::size_t row, bool playItem) override;
    void prepare() override;
    int tableKind() const override { return 1; }
    std::optional<std::size_t> rowForTrack(std::size_t trackIndex) const override;
    std::optional<std::size_t> trackForRow(std::size_t row) const override;
    bool canReorderTracks() const override { return true; }
    void reorderTracks(const std::vector<std::size_t>& rows, std::size_t dropRow) override;
    bool canDropPlaylist(std::int64_t) const override { return true; }
    void dropPlaylist(std::int64_t playlistId, std::size_t dropRow) override;
    bool canDropFiles() const override { return true; }
    void dropFiles(const std::vector<std::string>& paths, std::size_t dropRow, bool keepOrder) override;
    void fetchTracks(std::function<void(bool)> done) override;
    // The layout of the local track list, shared with it.
    std::vector<int> availableColumns() const override;
    std::vector<int> defaultColumns() const override;
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;

    // Publishes the info lines; refreshCounts recomputes them silently.
    void updateInfoLine();
    void refreshCounts();
    // A library change: a changed or deleted track that stands in the queue reloads the list.
    void libraryChanged(const Data::DbChangeSet& changes);

    double remainingDuration = 0.0;
    std::size_t remainingTrackCount = 0;

protected:
    // The local queue still holds the tracks the library lost: it takes the list's rows (no
    // undo entry, no start), so playback never reaches a track that is gone.
    void m_rowsRemoved(const std::vector<std::size_t>& removed) override;

private:
    LocalPlayQueue* m_localQueue() const;
    void m_insert(std::vector<Data::Track> tracks, std::size_t index, const char* undoKey);
    void m_selectLater(std::size_t first, std::size_t count);

    std::shared_ptr<PlayQueue> m_queue;
    PlayRequest m_playRequest;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
