// SPDX-License-Identifier: GPL-3.0-or-later
// The user's purchased tracks, and their ids kept for the playback reports.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/JsonAccess.h"

namespace Corvelane::Streaming {

namespace {

constexpr std::int64_t kPurchasedTracksPage = 100;

}  // namespace

// Reads one page: appends its tracks, tells whether the page was empty and returns the service's
// total of purchased tracks. That total counts unreadable tracks too, so the list may end up
// shorter than the number returned.
std::int64_t qobuzPurchasedTracksPage(const Data::JsonValue& root, std::vector<Data::Track>& tracks, bool& empty,
                                      std::int64_t& albumsTotal)
{
    const Data::JsonValue* section = Data::jsonMember(root, "tracks");
    if (!Data::jsonIsObject(section))
        throw QobuzReplyFault("Qobuz getTracksPurchased error: the reply has no tracks object");
    const auto total = Data::jsonInt32(Data::jsonMember(*section, "total"));
    if (!total) throw QobuzReplyFault("Qobuz getTracksPurchased error: the tracks object has no total");
    // The albums total is optional. When a page doesn't give it, the value from an earlier page
    // stays.
    if (const Data::JsonValue* albums = Data::jsonMember(root, "albums"); Data::jsonIsObject(albums))
        if (const auto bought = Data::jsonInt32(Data::jsonMember(*albums, "total"))) albumsTotal = *bought;
    const Data::JsonValue* items = Data::jsonMember(*section, "items");
    // Judged by the raw array, so a page whose tracks were all unreadable isn't taken for the end
    // of the list.
    empty = Data::jsonArraySize(items) == 0;
    for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
        try {
            tracks.push_back(qobuzTrackFromJson(Data::jsonArrayElement(*items, i)));
        } catch (...) {
        }
    }
    return *total;
}

void QobuzClient::getPurchasedTracks(std::uint64_t offset, std::int64_t count, PurchasedTracksCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, 0, {}, 0);
        return;
    }
    QobuzPagedCall<Data::Track> call;
    // The fetch starts the query: "?offset=".
    call.address = m_endpoints.apiBase + "/purchase/getUserPurchases";
    call.pageSize = kPurchasedTracksPage;
    call.texts = {"Qobuz getTracksPurchased error: ", "Qobuz getTracksPurchased error no json"};
    call.errorStatusFails = true;
    // A page reader can return a single total, the one for tracks. The albums total travels
    // through this shared number, written by readPage and read by the final callback.
    auto albumsTotal = std::make_shared<std::int64_t>(0);
    call.readPage = [albumsTotal](const Data::JsonValue& root, std::vector<Data::Track>& tracks,
                                  bool& empty) -> std::optional<std::int64_t> {
        return qobuzPurchasedTracksPage(root, tracks, empty, *albumsTotal);
    };
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), albumsTotal, offset, count,
                                             callback = std::move(callback)] {
        qobuzPagedFetch<Data::Track>(weak, call, offset, count,
                                     [&](bool ok, std::int64_t total, std::vector<Data::Track> tracks) {
                                         // A failed fetch reports both totals as 0, even if some
                                         // pages had already set them.
                                         callback(ok, ok ? total : 0, std::move(tracks), ok ? *albumsTotal : 0);
                                     });
    });
}

// Collects ids without building track records. Order and duplicates stay as the service sent them;
// elements that aren't objects or have no integer id are passed over.
std::vector<std::int64_t> qobuzPurchasedTrackIdsFromJson(const Data::JsonValue& root)
{
    const Data::JsonValue* tracks = Data::jsonMember(root, "tracks");
    if (!Data::jsonIsObject(tracks))
        throw QobuzReplyFault("Qobuz retrieveInCachePurchasedTracks error: the reply has no tracks object");
    const Data::JsonValue* items = Data::jsonMember(*tracks, "items");
    std::vector<std::int64_t> ids;
    // An upper bound, as some elements may be skipped.
    ids.reserve(Data::jsonArraySize(items));
    for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
        const Data::JsonValue& item = Data::jsonArrayElement(*items, i);
        if (!Data::jsonIsObject(&item)) continue;
        if (const auto id = Data::jsonInt64(Data::jsonMember(item, "id"))) ids.push_back(*id);
    }
    return ids;
}

void QobuzClient::retrieveInCachePurchasedTracks(ResultCallback callback)
{
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    using Ids = std::vector<std::int64_t>;
    const Session current = session();
    // Remembered so that the answer can be matched with the session it was asked for.
    const std::uint64_t generation = m_generationNow();
    QobuzSingleCall<std::optional<Ids>> call;
    call.address = m_endpoints.apiBase + "/purchase/getUserPurchasesIds";
    if (!current.userAuthToken.empty()) call.address += "?user_auth_token=" + queryValue(current.userAuthToken);
    call.texts = {"Qobuz retrieveInCachePurchasedTracks error: ", "Qobuz retrieveInCachePurchasedTracks error no json"};
    // A reply without a tracks object leaves by the exception of the reader, so a normal return
    // always carries a list, possibly an empty one.
    call.read = [](const Data::JsonValue& root) -> std::optional<std::optional<Ids>> {
        return std::optional<Ids>(qobuzPurchasedTrackIdsFromJson(root));
    };
    call.failure = std::nullopt;
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    call.deliver = [weak, generation, callback = std::move(callback)](std::optional<Ids> ids) {
        const auto self = weak.lock();
        // The callback is answered here even when the client is gone, in contrast to
        // getUserPlaylistsCached, which stays silent then.
        if (!ids || !self) {
            callback(false);
            return;
        }
        // The list is const and shared: it is never changed once stored, a later fetch replaces
        // the pointer as a whole.
        auto list = std::make_shared<const Ids>(std::move(*ids));
        {
            // Readers copy the pointer under the same lock: a report keeps the list it took.
            std::lock_guard lock(self->tokenMutex);
            // The comparison and the store happen under one lock. Clearing `list` for an ended
            // session also serves as the mark that makes the answer below false.
            if (generation != self->m_generation) {
                list.reset();
            } else {
                self->m_session.purchasedTrackIds = list;
            }
        }
        // An empty list of ids is still a success, because the pointer is set. A list that came
        // too late gives false, while the cached playlists answer true in that case.
        callback(list != nullptr);
    };
    qobuzSend(*this, std::move(call));
}

}  // namespace Corvelane::Streaming
