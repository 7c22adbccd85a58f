// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The albums of a streaming playlist as a grid: one tile per album in the order of the
// playlist's tracks, with the playlist's edits (paste, delete, drop of another playlist)
// sent to the service and playing an album or the whole playlist. Main thread.

#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/StreamingPlaylistClient.h"
#include "presenters/lists/VignettesListModel.h"

namespace Corvelane::Controller {

class PlayQueue;

class AlbumsInStreamingPlaylistListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 21;
    using QueueLookup = std::function<std::shared_ptr<PlayQueue>()>;
    // Shows a transient message on the info line (the application controller's).
    using InfoLine = std::function<void(const std::string& text, int seconds)>;

    AlbumsInStreamingPlaylistListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                       std::string playlistId, StreamingClientLookup clients, QueueLookup queue,
                                       InfoLine infoLine);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool showsIndexLetters() const override;
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    bool canCut() const override { return canDelete(); }
    bool canDelete() const override;
    void deleteSelection(bool isCut) override;
    bool canPaste(const std::string& text) const override;
    void paste(const std::string& text) override;
    bool playFrom(std::size_t index, bool playItem) override;
    void fetchItems(std::function<void(bool)> done) override;
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    bool canDropStreamingPlaylist(Streaming::Service service, const std::string& playlistId) const override;
    void dropStreamingPlaylist(Streaming::Service service, const std::string& playlistId) override;

    Data::Playlist playlist;
    std::vector<Data::TrackSortDescriptor> sortDescriptors;

    // The order a fetch sorts the tracks in: the user's, with album artists put before the
    // first artists key unless they already come earlier, so tiles of one album artist stay
    // together. Any thread.
    static std::vector<Data::TrackSortDescriptor> fetchOrder(std::vector<Data::TrackSortDescriptor> descriptors);

    // The tiles of a playlist's tracks: one per album in first-appearance order; on TIDAL an
    // album without artists takes the artist text most of its tracks share. Any thread.
    static std::vector<VignetteItem> buildTiles(const std::vector<Data::Track>& tracks,
                                                std::optional<Streaming::Service> service,
                                                const std::set<std::string>& favoriteAlbums, int imagePixels);

private:
    std::shared_ptr<StreamingPlaylistClient> m_client() const;
    bool m_editable() const;
    void m_replaceQueue(std::vector<Data::Track> tracks);
    StreamingPlaylistClient::EditAnswer m_editAnswer(const char* failureKey);

    StreamingClientLookup m_clients;
    QueueLookup m_queue;
    InfoLine m_infoLine;
    std::shared_ptr<const std::vector<Data::Track>> m_tracks = std::make_shared<const std::vector<Data::Track>>();
};

}  // namespace Corvelane::Controller
