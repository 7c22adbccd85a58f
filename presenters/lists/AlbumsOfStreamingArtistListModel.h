// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The releases of one artist of a streaming service: the artist's own, grouped by musical
// format under headings and newest first within a format, or (the appearances list) the
// releases featuring the artist, flat in the service's order. Paged from the service; while
// the service has more, the list says it holds 100000. Main thread; requests go to the
// service's client, whose answers may come on any thread, late, twice or never.

#include "library/albums/Album.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class AlbumsOfStreamingArtistListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 19;
    // The number a list reports while the service has more of it.
    static constexpr std::int64_t kOpenEndedTotal = 100000;
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;

    AlbumsOfStreamingArtistListModel(AppController* appController, ListModelMode mode, Streaming::Service service,
                                     std::int64_t artistId, bool appearances, ClientLookup client);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    int vignetteListKind() const override { return 6; }
    // A fresh list: tiles and their sections go together.
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override;
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // The grouped lists of Qobuz and TIDAL regroup every tile at each page.
    bool canInsertNextPage() const override;

    // The heading of a musical format (0 album ... 5 other); empty for any other. Main thread.
    static std::string musicalFormatHeading(std::int32_t format);
    // Lower format first; within a format, dated before undated, newer before older.
    static bool albumPrecedes(const Data::Album& a, const Data::Album& b);

private:
    struct TypedRun;
    // One batch of albums into tiles and sections (sorted first, except Qobuz's).
    void m_appendAlbumTiles(std::vector<Data::Album> albums, const std::set<std::string>& favorites);
    void m_fetchTyped(bool first, std::int64_t pageSize, std::function<void(bool)> done);
    static void m_requestTyped(const std::shared_ptr<TypedRun>& run);
    static void m_publishTyped(const std::shared_ptr<TypedRun>& run);
    void m_fetchUndivided(bool first, std::int64_t offset, std::int64_t limit, std::function<void(bool)> done);
    void m_fetchAppearances(bool first, std::int64_t offset, std::int64_t limit, std::function<void(bool)> done);
    std::uint64_t m_imageSize() const;

    ClientLookup m_client;
    std::int64_t m_nextOffset = 0;
    const std::int64_t m_artistId;
    const bool m_appearances;
    std::uint32_t m_typeIndex = 0;
    std::int64_t m_typeOffset = 0;
    std::vector<Data::Album> m_albums;
    // The image size of the running fetch, taken on the main thread when it starts.
    std::uint64_t m_fetchImageSize = 400;
};

}  // namespace Corvelane::Controller
