// The ids of the user's purchased tracks, kept for the playback reports.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"

#include "foundation/records/JsonAccess.h"

namespace Corvelane::Streaming {

void QobuzClient::retrieveInCachePurchasedTracks(ResultCallback callback)
{
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    using Ids = std::vector<std::int64_t>;
    const Session current = session();
    const std::uint64_t generation = m_generationNow();
    QobuzSingleCall<std::optional<Ids>> call;
    call.address = m_endpoints.apiBase + "/purchase/getUserPurchasesIds";
    if (!current.userAuthToken.empty()) call.address += "?user_auth_token=" + queryValue(current.userAuthToken);
    call.texts = {"Qobuz retrieveInCachePurchasedTracks error: ", "Qobuz retrieveInCachePurchasedTracks error no json"};
    call.read = [](const Data::JsonValue& root) -> std::optional<std::optional<Ids>> {
        const Data::JsonValue* tracks = Data::jsonMember(root, "tracks");
        if (!Data::jsonIsObject(tracks))
            throw QobuzReplyFault("Qobuz retrieveInCachePurchasedTracks error: the reply has no tracks object");
        const Data::JsonValue* items = Data::jsonMember(*tracks, "items");
        Ids ids;
        ids.reserve(Data::jsonArraySize(items));
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
            const Data::JsonValue& item = Data::jsonArrayElement(*items, i);
            if (!Data::jsonIsObject(&item)) continue;
            if (const auto id = Data::jsonInt64(Data::jsonMember(item, "id"))) ids.push_back(*id);
        }
        return std::optional<Ids>(std::move(ids));
    };
    call.failure = std::nullopt;
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    call.deliver = [weak, generation, callback = std::move(callback)](std::optional<Ids> ids) {
        const auto self = weak.lock();
        if (!ids || !self) {
            callback(false);
            return;
        }
        auto list = std::make_shared<const Ids>(std::move(*ids));
        {
            // Readers copy the pointer under the same lock: a report keeps the list it took.
            std::lock_guard lock(self->tokenMutex);
            if (generation != self->m_generation) {
                list.reset();
            } else {
                self->m_session.purchasedTrackIds = list;
            }
        }
        callback(list != nullptr);
    };
    qobuzSend(*this, std::move(call));
}

}  // namespace Corvelane::Streaming
