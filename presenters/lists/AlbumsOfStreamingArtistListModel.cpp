// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/AlbumsOfStreamingArtistListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/strings/LocalizedString.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// A client may answer a request twice: only the first answer counts.
std::shared_ptr<std::atomic<bool>> firstAnswer()
{
    // Every copy of an answer callback must share one flag, hence the shared pointer.
    // `exchange(true)` hands back the former value: false to the first answer, which goes on, and
    // true to a later one, which returns.
    return std::make_shared<std::atomic<bool>>(false);
}

// Taken once for each batch of tiles rather than per album, so the tiles of one batch agree on the
// same state of the favorites.
std::set<std::string> favoriteIds(Streaming::StreamingServiceClient& client)
{
    return copyLockedIdSet(client.favoritesMutex, client.favoriteAlbumIds);
}

// The id stored as `streamingId` is the one looked up in `favorites`, and the one
// `fetchItemTracks` later sends to the client. `imageSize` serves as both width and height.
VignetteItem albumTile(Data::Album& album, Streaming::Service service, std::uint64_t imageSize,
                       const std::set<std::string>& favorites)
{
    VignetteItem tile;
    tile.service = service;
    tile.objectSource = Data::ObjectSource::streamingTemp;
    tile.streamingId = album.parentDeviceOrStreamingId;
    tile.title = album.title;
    tile.subtitle = album.artistsText(false);
    tile.imageUri = album.imageUrl(imageSize, imageSize);
    tile.favorite = favorites.count(album.parentDeviceOrStreamingId) != 0;
    tile.mqa = album.mqa;
    tile.hiRes = album.isHiResStreamable;
    return tile;
}

}  // namespace

// The state of one page of the by-type path, shared by its requests and their answers: the
// requests go out one after the other, each answer sending the next.
struct AlbumsOfStreamingArtistListModel::TypedRun {
    // Weak, so that a chain of requests does not keep a closed grid alive.
    std::weak_ptr<ListModel> model;
    std::shared_ptr<Streaming::StreamingServiceClient> client;
    // The model's fetch generation when the run began. `m_publishTyped` drops the run if the model
    // has begun another fetch since.
    std::uint64_t generation = 0;
    bool first = true;
    std::int64_t artistId = 0;
    std::vector<std::int32_t> types;
    // With `typeOffset`, the reading position: copied from the model at the start and written back
    // on publishing, so the next page resumes where this one stopped.
    std::uint32_t typeIndex = 0;
    std::int64_t typeOffset = 0;
    // Albums still wanted for this page, counted across types. With a page of 50, a first type
    // that ends after 30 leaves 20 to ask of the second.
    std::int64_t remaining = 0;
    std::vector<Data::Album> albums;
    bool failed = false;
    // Set once the last type has nothing more; until then the total stays open-ended.
    bool complete = false;
    std::function<void(bool)> done;
};

AlbumsOfStreamingArtistListModel::AlbumsOfStreamingArtistListModel(AppController* appController, ListModelMode mode,
                                                                   Streaming::Service serviceOfArtist,
                                                                   std::int64_t artistId, bool appearances,
                                                                   ClientLookup client)
    : VignettesListModel(appController, mode), m_client(std::move(client)), m_artistId(artistId),
      m_appearances(appearances)
{
    service = serviceOfArtist;
}

// The position in `keys` is the format number: 1 gives the EP heading. A number outside 0 to 5
// gives an empty heading, and its albums still get a section.
std::string AlbumsOfStreamingArtistListModel::musicalFormatHeading(std::int32_t format)
{
    static const std::array<const char*, 6> keys = {
        "AlbumMusicalFormatAlbumPlural",       "AlbumMusicalFormatEPPlural",
        "AlbumMusicalFormatSinglePlural",      "AlbumMusicalFormatLivePlural",
        "AlbumMusicalFormatCompilationPlural", "AlbumMusicalFormatOtherPlural"};
    if (format < 0 || format >= static_cast<std::int32_t>(keys.size())) return {};
    return Util::localizedString(keys[static_cast<std::size_t>(format)]);
}

// Formats in ascending order, then the newest release first, with undated albums at the end of
// their format. Two undated albums precede each other in neither direction, which the sort needs
// and which leaves them in their given order.
bool AlbumsOfStreamingArtistListModel::albumPrecedes(const Data::Album& a, const Data::Album& b)
{
    if (a.musicalFormat != b.musicalFormat) return a.musicalFormat < b.musicalFormat;
    if (!a.releaseDate) return false;
    return !b.releaseDate || *b.releaseDate < *a.releaseDate;
}

// False just for the albums of an artist on Qobuz or TIDAL; appearances and other services give
// true. On the by-type path a page is not simply added at the end: `m_publishTyped` rebuilds all
// tiles, and newly read albums may sort before those on show.
bool AlbumsOfStreamingArtistListModel::canInsertNextPage() const
{
    const bool grouped = service && (*service == Streaming::Service::Qobuz || *service == Streaming::Service::TIDAL);
    return !(grouped && !m_appearances);
}

std::uint64_t AlbumsOfStreamingArtistListModel::m_imageSize() const
{
    // At least 400 a side: tiles of 180 at scale 2 would need 360 and get 400, while tiles of 300
    // at scale 2 get 600.
    return static_cast<std::uint64_t>(std::max(400.0, std::floor(itemSize * backingScaleFactor)));
}

// Adds tiles and extends the sections over them. A section covers the tiles from its start up to,
// but not including, its end: three albums of format 0 followed by two of format 1 in an empty
// grid give 0 to 3 and 3 to 5.
void AlbumsOfStreamingArtistListModel::m_appendAlbumTiles(std::vector<Data::Album> albums,
                                                          const std::set<std::string>& favorites)
{
    // `front()` below needs at least one album.
    if (albums.empty()) return;
    // Qobuz delivers each format newest first already; the others are ordered here, stably,
    // so that a page asked again lists the same order.
    if (service != Streaming::Service::Qobuz) std::stable_sort(albums.begin(), albums.end(), albumPrecedes);
    std::int32_t current = albums.front().musicalFormat;
    // Opened with no tiles, because the loop counts the first album in like the others.
    if (sections.empty()) sections.push_back({0, 0, musicalFormatHeading(current)});
    for (auto& album : albums) {
        // Read before the tile is added, so it is that tile's own index, and the start of a new
        // section if the format changes here.
        const auto index = static_cast<std::int64_t>(items.size());
        items.push_back(albumTile(album, *service, m_fetchImageSize, favorites));
        if (album.musicalFormat == current) {
            ++sections.back().end;
        } else {
            current = album.musicalFormat;
            sections.push_back({index, index + 1, musicalFormatHeading(current)});
        }
    }
}

// Empties the grid, then takes one of three paths: appearances, albums by type, or one undivided
// list when the client names no types. Without a client or a service it answers false at once and
// leaves the tiles as they were.
void AlbumsOfStreamingArtistListModel::fetchItems(std::function<void(bool)> done)
{
    auto client = m_client ? m_client() : nullptr;
    if (!client || !service) return done(false);
    const std::int64_t pageSize =
        fetchLimit ? static_cast<std::int64_t>(*fetchLimit) : std::int64_t(client->defaultPageSize(true));
    // The grid is never left with headings over tiles it no longer has.
    items.clear();
    sections.clear();
    m_albums.clear();
    totalItems = 0;
    m_typeIndex = 0;
    m_typeOffset = 0;
    // `m_nextOffset` is where the following page starts. With pages of 50 it is 50 now; the next
    // page asks from 50 and moves it on to 100.
    requestedCount = m_nextOffset = pageSize;
    m_fetchImageSize = m_imageSize();
    if (m_appearances) return m_fetchAppearances(true, 0, pageSize, std::move(done));
    if (client->artistAlbumTypes().empty()) return m_fetchUndivided(true, 0, pageSize, std::move(done));
    m_fetchTyped(true, pageSize, std::move(done));
}

void AlbumsOfStreamingArtistListModel::fetchNextPage(std::function<void(bool)> done)
{
    auto client = m_client ? m_client() : nullptr;
    if (!client || !service) return done(false);
    const std::int64_t pageSize = client->defaultPageSize(true);
    requestedCount += pageSize;
    // Kept before the offset moves on. The move happens whatever the answer will be, so a later
    // page does not ask for this range again.
    const std::int64_t offset = m_nextOffset;
    m_nextOffset += pageSize;
    m_fetchImageSize = m_imageSize();
    if (m_appearances) return m_fetchAppearances(false, offset, pageSize, std::move(done));
    if (client->artistAlbumTypes().empty()) return m_fetchUndivided(false, offset, pageSize, std::move(done));
    m_fetchTyped(false, pageSize, std::move(done));
}

// Copies what the requests need out of the model, so that they run on the pool without touching
// its members; the results return through `m_publishTyped`.
void AlbumsOfStreamingArtistListModel::m_fetchTyped(bool first, std::int64_t pageSize, std::function<void(bool)> done)
{
    auto run = std::make_shared<TypedRun>();
    run->model = weak_from_this();
    run->client = m_client();
    run->generation = fetchGeneration();
    run->first = first;
    run->artistId = m_artistId;
    run->types = run->client->artistAlbumTypes();
    run->typeIndex = m_typeIndex;
    run->typeOffset = m_typeOffset;
    run->remaining = pageSize;
    run->done = std::move(done);
    Util::postTask(Util::TaskQueue::global, [run] { m_requestTyped(run); });
}

// One step of the chain: it either sends one request, whose answer posts the next step, or
// publishes. With one step at a time, and nothing touching `run` after the request is sent, its
// fields need no lock.
void AlbumsOfStreamingArtistListModel::m_requestTyped(const std::shared_ptr<TypedRun>& run)
{
    // The grid is gone: the chain ends here and `done` is not called.
    if (run->model.expired()) return;
    // A failure, no type to read or a full page ends the chain. `remaining` can fall below zero if
    // a client sends more than was asked, hence the comparison with 1.
    if (run->failed || run->typeIndex >= run->types.size() || run->remaining < 1) return m_publishTyped(run);
    const std::int64_t limit = run->remaining;
    const std::int64_t offset = run->typeOffset;
    // Moved on before asking: a failed range is not asked again by the next page.
    run->typeOffset += limit;
    auto once = firstAnswer();
    run->client->getArtistAlbumsOfType(
        run->artistId, run->types[run->typeIndex], offset, limit,
        [run, once](bool ok, bool hasMore, std::vector<Data::Album> albums) {
            // A second answer getting through would start a second chain working on the same
            // `run`.
            if (once->exchange(true)) return;
            if (!ok) {
                run->failed = true;
            } else {
                run->remaining -= static_cast<std::int64_t>(albums.size());
                // A format that says it has more but sends nothing would be asked forever.
                const bool exhausted = !hasMore || albums.empty();
                std::move(albums.begin(), albums.end(), std::back_inserter(run->albums));
                if (exhausted) {
                    // The next type is read from its beginning.
                    run->typeOffset = 0;
                    if (run->typeIndex + 1 < run->types.size()) {
                        ++run->typeIndex;
                    } else {
                        // The index stays on the last type, so it is the zero here that makes the
                        // next step publish.
                        run->remaining = 0;
                        run->complete = true;
                    }
                }
            }
            // The next request leaves from the pool, never from inside the client's answer.
            Util::postTask(Util::TaskQueue::global, [run] { m_requestTyped(run); });
        });
}

// The model is written on the main queue alone, and `done` is called there. A run overtaken by a
// newer fetch is dropped without calling `done`.
void AlbumsOfStreamingArtistListModel::m_publishTyped(const std::shared_ptr<TypedRun>& run)
{
    Util::postTask(Util::TaskQueue::main, [run] {
        auto alive = std::static_pointer_cast<AlbumsOfStreamingArtistListModel>(run->model.lock());
        if (!alive || alive->fetchGeneration() != run->generation) return;
        auto& model = *alive;
        // Written back after a failure too, so the next page continues behind the range that
        // failed.
        model.m_typeIndex = run->typeIndex;
        model.m_typeOffset = run->typeOffset;
        if (run->first) model.m_albums = std::move(run->albums);
        else std::move(run->albums.begin(), run->albums.end(), std::back_inserter(model.m_albums));
        model.items.clear();
        model.sections.clear();
        // Passes a copy: the sort orders the tiles while `m_albums` keeps the order of arrival.
        // All tiles are built again, since a new page can add to a section that is not the last.
        model.m_appendAlbumTiles(model.m_albums, favoriteIds(*run->client));
        const auto count = static_cast<std::int64_t>(model.items.size());
        // These answers carry no total, just whether more follows, so the real count is known when
        // the last type is exhausted.
        model.totalItems = run->complete ? count : kOpenEndedTotal;
        model.requestedCount = count;
        if (!run->first && model.m_nextOffset > model.totalItems) model.totalItems = count;
        // Albums read before a failure are shown all the same, though the answer is false.
        run->done(!run->failed);
    });
}

// One request per page, with the headings drawn from the formats of the albums that come back. The
// total is taken from the first page's answer.
void AlbumsOfStreamingArtistListModel::m_fetchUndivided(bool first, std::int64_t offset, std::int64_t limit,
                                                        std::function<void(bool)> done)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto client = m_client();
    const auto generation = fetchGeneration();
    auto once = firstAnswer();
    client->getArtistAlbums(
        m_artistId, offset, limit,
        [weak, client, generation, first, once, done](bool ok, std::int64_t total, std::vector<Data::Album> albums) {
            if (once->exchange(true)) return;
            // `mutable` lets the task move its own copy of the albums on into the tiles.
            Util::postTask(Util::TaskQueue::main, [=]() mutable {
                auto alive = std::static_pointer_cast<AlbumsOfStreamingArtistListModel>(weak.lock());
                if (!alive || alive->fetchGeneration() != generation) return;
                auto& model = *alive;
                if (first && ok) {
                    model.totalItems = total;
                    model.sections.clear();
                }
                if (ok) model.m_appendAlbumTiles(std::move(albums), favoriteIds(*client));
                const auto count = static_cast<std::int64_t>(model.items.size());
                if (ok) model.requestedCount = count;
                // A failed next page, or a service that promised more than it has, ends the paging.
                if (!first && (!ok || model.m_nextOffset > model.totalItems)) model.totalItems = count;
                done(ok);
            });
        });
}

void AlbumsOfStreamingArtistListModel::m_fetchAppearances(bool first, std::int64_t offset, std::int64_t limit,
                                                          std::function<void(bool)> done)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto client = m_client();
    const auto generation = fetchGeneration();
    // Copied here so that the client's answer can build tiles without reading the model, which is
    // touched on the main queue.
    const auto tileService = *service;
    const auto imageSize = m_fetchImageSize;
    auto once = firstAnswer();
    client->getArtistCompilations(
        m_artistId, offset, limit,
        [weak, client, generation, first, once, done, tileService, imageSize](bool ok, std::int64_t total,
                                                                             std::vector<Data::Album> albums) {
            if (once->exchange(true)) return;
            std::vector<VignetteItem> tiles;
            if (ok) {
                const auto favorites = favoriteIds(*client);
                for (auto& album : albums) tiles.push_back(albumTile(album, tileService, imageSize, favorites));
            }
            Util::postTask(Util::TaskQueue::main, [=]() mutable {
                auto alive = std::static_pointer_cast<AlbumsOfStreamingArtistListModel>(weak.lock());
                if (!alive || alive->fetchGeneration() != generation) return;
                auto& model = *alive;
                // A failed first page leaves an empty grid; a failed later page leaves the tiles
                // and the total as they were.
                if (!ok) {
                    if (first) {
                        model.items.clear();
                        model.totalItems = 0;
                    }
                    return done(false);
                }
                model.totalItems = total;
                if (first) model.items = std::move(tiles);
                else std::move(tiles.begin(), tiles.end(), std::back_inserter(model.items));
                const auto count = static_cast<std::int64_t>(model.items.size());
                model.requestedCount = count;
                // With pages of 50 and a promised total of 80, the second page moves
                // `m_nextOffset` to 100. If 70 tiles came in all, the total becomes 70 and no
                // longer promises the missing ten.
                if (!first && model.m_nextOffset > model.totalItems) model.totalItems = count;
                done(true);
            });
        });
}

// Nothing of the model is captured, so the answer may come after the grid is gone, on whichever
// thread the client uses. A failed request and an index past the tiles both give an empty list.
void AlbumsOfStreamingArtistListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    auto client = m_client ? m_client() : nullptr;
    if (index >= items.size() || !client) return answer({});
    auto once = firstAnswer();
    client->getAlbumTracks(items[index].streamingId,
                           [once, answer = std::move(answer)](bool ok, std::vector<Data::Track> tracks) {
                               if (once->exchange(true)) return;
                               answer(ok ? std::move(tracks) : std::vector<Data::Track>{});
                           });
}

}  // namespace Corvelane::Controller
