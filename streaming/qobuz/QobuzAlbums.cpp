// SPDX-License-Identifier: GPL-3.0-or-later
// Album lists (the featured albums of a section, the user's favourite and purchased albums)
// and one album, alone or with its tracks.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/JsonAccess.h"

#include <charconv>

namespace Corvelane::Streaming {

namespace {

using Data::JsonValue;
using Data::jsonMember;
using AlbumItems = std::vector<Data::Album>;

// getFeaturedAlbums uses this both as the page size it asks for and as the mark below which a page
// counts as short, so the two change together.
constexpr std::int64_t kAlbumListPage = 20;
// What a featured list counts on until a page gives its total.
constexpr std::int64_t kFeaturedFirstBound = 100000;
// Serves getAlbumWithTracks as page size and as short-page mark alike; different values would make
// a full page look like the last one, or the last one look full.
constexpr std::int64_t kAlbumTracksPage = 100;

// Appends each album the reader takes; one it refuses is left out.
void readAlbumItems(const JsonValue& albums, AlbumItems& items, bool& empty)
{
    const JsonValue* array = jsonMember(albums, "items");
    // Judged on the raw array, not on what was kept: a page of 20 entries that the reader refuses
    // one and all adds nothing, yet is not reported as empty.
    empty = Data::jsonArraySize(array) == 0;
    for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i) {
        // The catch sits inside the loop, so an exception costs one entry; around the loop it
        // would cost the rest of the page as well.
        try {
            items.push_back(qobuzAlbumFromJson(Data::jsonArrayElement(*array, i)));
        } catch (...) {
        }
    }
}

// The "albums" object of a page, or the call's line.
const JsonValue& albumsOf(const JsonValue& root, const std::string& name)
{
    const JsonValue* albums = jsonMember(root, "albums");
    // A reply without the object is thrown as a fault, which keeps it apart from a page that has
    // the object but lists no albums. The check also makes the dereference below valid.
    if (!Data::jsonIsObject(albums)) throw QobuzReplyFault("Qobuz " + name + " error no albums");
    return *albums;
}

// There is no fallback here, unlike in the featured list: a page without a readable total is a
// fault even when its items are fine.
std::int64_t requiredTotal(const JsonValue& albums, const std::string& name)
{
    const auto total = Data::jsonInt32(jsonMember(albums, "total"));
    if (!total) throw QobuzReplyFault("Qobuz " + name + " error no total albums");
    return *total;
}

// A total the service writes as text: its leading digits, nothing when there are none
// (a sign or a blank is not a number of albums) or they do not fit.
std::optional<std::int64_t> totalFromText(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "120 albums" gives 120. "-5" would parse, so the look at the first character turns it away;
    // 99999999999999999999 stops at the range error. Empty text already stops at the first test,
    // which keeps front() from being called on it.
    if (error != std::errc() || end == text.data() || text.front() < '0' || text.front() > '9') return std::nullopt;
    return value;
}



}  // namespace

// Page reader shared by the favourite and purchased lists. The total is checked before the items
// are read, so a faulty page throws with `items` and `empty` still untouched.
std::int64_t qobuzAlbumListPage(const JsonValue& root, const std::string& name, std::vector<Data::Album>& items,
                                bool& empty)
{
    const JsonValue& albums = albumsOf(root, name);
    const std::int64_t total = requiredTotal(albums, name);
    readAlbumItems(albums, items, empty);
    return total;
}

void QobuzClient::getFeaturedAlbums(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                                    AlbumListCallback callback)
{
    // A null query or one of another type leaves this null, and the request then goes out with an
    // empty type and no genres. The pointer is used only while the address is built; the posted
    // task carries the finished text.
    const auto* request = dynamic_cast<const QobuzBrowseRequest*>(query.get());
    QobuzPagedCall<Data::Album> call;
    call.address = m_endpoints.apiBase + "/album/getFeatured?type=" + queryValue(request ? request->key : "");
    // The ids are joined by commas that stay outside queryValue: ids 1, 2 and 3 give
    // "&genre_ids=1,2,3". Without ids the parameter is left out altogether.
    if (request && !request->genreIds.empty()) {
        call.address += "&genre_ids=";
        for (std::size_t i = 0; i < request->genreIds.size(); ++i)
            call.address += (i ? "," : "") + queryValue(request->genreIds[i]);
    }
    call.pageSize = kAlbumListPage;
    call.texts = {"Qobuz getAlbumsFeatured error: ", "Qobuz getAlbumsFeatured error no json"};
    // The total of the last page that gave one.
    auto known = std::make_shared<std::int64_t>(0);
    // `known` is shared because it has to outlive one page: if the first page says 57 and the
    // second gives no total, the second returns 57 again. If no page has given one, the result is
    // 100000 and the short-page test has to find the end.
    call.readPage = [known](const JsonValue& root, AlbumItems& items, bool& empty) -> std::optional<std::int64_t> {
        const JsonValue& albums = albumsOf(root, "getAlbumsFeatured");
        const JsonValue* total = jsonMember(albums, "total");
        if (const auto number = Data::jsonInt32(total)) {
            *known = *number;
        } else if (const auto text = Data::jsonString(total)) {
            // A total that is present as text but has no usable number is a fault; only one that
            // is neither number nor text falls back to the last known value or the first bound.
            const auto read = totalFromText(*text);
            if (!read) throw QobuzReplyFault("Qobuz getAlbumsFeatured error no total albums");
            *known = *read;
        } else if (*known == 0) {
            *known = kFeaturedFirstBound;
        }
        readAlbumItems(albums, items, empty);
        return *known;
    };
    // With only the first bound to go by, the total can't mark the end. After pages of 20, 20 and
    // 7 entries the third is short. Raw entries are counted, so albums the reader refuses don't
    // make a full page look short.
    call.isShortPage = [](const JsonValue& root) {
        const JsonValue* albums = jsonMember(root, "albums");
        return Data::jsonArraySize(Data::jsonIsObject(albums) ? jsonMember(*albums, "items") : nullptr) <
               static_cast<std::size_t>(kAlbumListPage);
    };
    // The task may start after the client is gone, so it holds a weak pointer and a complete call,
    // and never touches `this`.
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), from = qobuzFromOffset(offset), count,
                                             callback = std::move(callback)] {
        qobuzPagedFetch<Data::Album>(weak, call, from, count, callback);
    });
}

void QobuzClient::getFavoriteAlbums(std::int32_t, std::int32_t, std::int64_t offset, std::int64_t count,
                                    AlbumListCallback callback)
{
    QobuzPagedCall<Data::Album> call;
    call.address = m_endpoints.apiBase + "/favorite/getUserFavorites?type=albums";
    call.pageSize = kAlbumListPage;
    call.texts = {"Qobuz getAlbumsFavorites error: ", "Qobuz getAlbumsFavorites error no json, HTTP error ", true};
    // No short-page test is set for this list: its reader insists on a total for each page.
    call.readPage = [](const JsonValue& root, AlbumItems& items, bool& empty) -> std::optional<std::int64_t> {
        return qobuzAlbumListPage(root, "getAlbumsFavorites", items, empty);
    };
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), from = qobuzFromOffset(offset), count,
                                             callback = std::move(callback)] {
        qobuzPagedFetch<Data::Album>(weak, call, from, count, callback);
    });
}

void QobuzClient::getPurchasedAlbums(std::int64_t offset, std::int64_t count, PurchasedAlbumsCallback callback)
{
    // Signed out, the callback runs on the caller's thread before this method returns, so a caller
    // must not hold a lock that its callback takes.
    if (!isLoggedIn()) {
        callback(false, 0, {}, 0);
        return;
    }
    QobuzPagedCall<Data::Album> call;
    // The fetch starts the query: "?offset=".
    call.address = m_endpoints.apiBase + "/purchase/getUserPurchases";
    call.pageSize = kAlbumListPage;
    call.texts = {"Qobuz getAlbumsPurchased error: ", "Qobuz getAlbumsPurchased error no json"};
    // A page reader returns one total, so the number of purchased tracks travels beside it in this
    // shared cell: the reader writes it, the final callback reads it. It stays 0 when no page
    // gives one, and a later page replaces an earlier one's value.
    auto tracksTotal = std::make_shared<std::int64_t>(0);
    call.readPage = [tracksTotal](const JsonValue& root, AlbumItems& items, bool& empty) -> std::optional<std::int64_t> {
        const std::int64_t total = qobuzAlbumListPage(root, "getAlbumsPurchased", items, empty);
        if (const JsonValue* tracks = jsonMember(root, "tracks"); Data::jsonIsObject(tracks))
            if (const auto bought = Data::jsonInt32(jsonMember(*tracks, "total"))) *tracksTotal = *bought;
        return total;
    };
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), tracksTotal, from = qobuzFromOffset(offset),
                                             count, callback = std::move(callback)] {
        // The lambda refers to the task's own captures, so it must have run before the fetch
        // returns. On failure both totals are given as 0, whatever the pages had reported by then.
        qobuzPagedFetch<Data::Album>(weak, call, from, count, [&](bool ok, std::int64_t total, AlbumItems albums) {
            callback(ok, ok ? total : 0, std::move(albums), ok ? *tracksTotal : 0);
        });
    });
}

// ---------------------------------------------------------------------------------------
// One album.

void QobuzClient::getAlbum(const std::string& albumId, AlbumCallback callback)
{
    // Same request as getAlbumWithStatus with the status dropped, so this caller can't tell a
    // refusal from an unreadable album.
    getAlbumWithStatus(albumId, [callback = std::move(callback)](bool ok, std::optional<Data::Album> album,
                                                                 std::int32_t) { callback(ok, std::move(album)); });
}

void QobuzClient::getAlbumWithStatus(const std::string& albumId, AlbumStatusCallback callback)
{
    QobuzSingleCall<std::optional<Data::Album>> call;
    // No track items: the album's own fields.
    call.address = m_endpoints.apiBase + "/album/get?album_id=" + queryValue(albumId) + "&offset=0&limit=0";
    call.texts = {"Qobuz getAlbum error: ", "Qobuz getAlbum json error"};
    // The outer optional belongs to the reader's signature and is set here whenever the reader
    // returns; the inner one is the value delivered, and is empty only through `failure`.
    call.read = [](const JsonValue& root) -> std::optional<std::optional<Data::Album>> {
        return std::optional<Data::Album>(qobuzAlbumFromJson(root));
    };
    call.failure = std::nullopt;
    // A refusal's or a server error's page is no album, whatever it holds.
    call.errorStatusFails = true;
    call.deliverWithStatus = [callback = std::move(callback)](std::optional<Data::Album> album, std::int32_t status) {
        const bool ok = album.has_value();
        callback(ok, std::move(album), status);
    };
    qobuzSend(*this, std::move(call));
}

void QobuzClient::getAlbumWithTracks(const std::string& albumId, AlbumCallback callback)
{
    QobuzPagedCall<Data::Track> call;
    call.address = m_endpoints.apiBase + "/album/get?album_id=" + queryValue(albumId);
    call.pageSize = kAlbumTracksPage;
    call.texts = {"Qobuz getAlbumWithTracks error: ", "Qobuz getAlbumWithTracks error no json"};
    // The album of the first page with tracks; later pages only add tracks.
    auto held = std::make_shared<std::optional<Data::Album>>();
    call.readPage = [held](const JsonValue& root, std::vector<Data::Track>& tracks,
                           bool& empty) -> std::optional<std::int64_t> {
        // Nothing catches an exception here, in contrast to the album lists: a reply that is no
        // album is not skipped but leaves the reader as an error.
        Data::Album page = qobuzAlbumFromJson(root);
        // Taken before `page` may be moved into `held` below.
        const std::int64_t count = page.totalTracks;
        for (auto& track : page.streamingTracks) tracks.push_back(std::move(track));
        // The tracks were moved out one by one; clearing drops the hollow remains, so the held
        // album carries none of them.
        page.streamingTracks.clear();
        empty = tracks.empty();
        // An album whose pages bring no tracks is never held, and the final callback then reports
        // a failure.
        if (!empty && !*held) *held = std::move(page);
        return count;
    };
    // The service's track count only bounds the list: a short page ends it.
    call.isShortPage = [](const JsonValue& root) {
        const JsonValue* tracks = jsonMember(root, "tracks");
        return Data::jsonArraySize(Data::jsonIsObject(tracks) ? jsonMember(*tracks, "items") : nullptr) <
               static_cast<std::size_t>(kAlbumTracksPage);
    };
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    // Read now, while the client is certainly there; the task has only a weak pointer to it.
    const std::int64_t bound = maxItemCount();
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), held, bound, callback = std::move(callback)] {
        qobuzPagedFetch<Data::Track>(weak, call, 0, bound, [&](bool ok, std::int64_t, std::vector<Data::Track> tracks) {
            if (!ok || !*held) {
                callback(false, std::nullopt);
                return;
            }
            // This empties the held album, so the callback can deliver it just once.
            Data::Album album = std::move(**held);
            album.setTracks(tracks);
            callback(true, std::move(album));
        });
    });
}

void QobuzClient::getAlbumTracks(const std::string& albumId, AlbumTracksCallback callback)
{
    getAlbumWithTracks(albumId, [callback = std::move(callback)](bool ok, std::optional<Data::Album> album) {
        // getAlbumWithTracks passes an album exactly when it passes true, so this covers failure
        // and guards the dereference below.
        if (!album) {
            callback(false, {});
            return;
        }
        callback(ok, album->tracks());
    });
}

}  // namespace Corvelane::Streaming
