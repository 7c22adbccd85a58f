// SPDX-License-Identifier: GPL-3.0-or-later
// The radio side of the directory client: lists by page, one radio, its play record and
// stream address, and the favourite marks.

#include "streaming/radio/RadioDirectoryClient.h"

#include "foundation/log/Log.h"
#include "foundation/util/Strings.h"
#include "library/albums/RadioInfo.h"
#include "library/favorites/FavoritesIndex.h"
#include "streaming/client/ReplyJson.h"
#include "streaming/radio/RadioRecords.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace Corvelane::Streaming {

namespace {

using Reply = std::function<void(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data)>;

// The filter value reader takes characters while replies arrive as bytes, so the pointer is only
// viewed anew. Nothing is copied and no ending zero is added, so the length has to travel with it.
const char* asText(const std::uint8_t* data)
{
    return reinterpret_cast<const char*>(data);
}

// Fills the item argument of the radio callback on failure: kind 0, id 0 and an empty title.
// Receivers have to look at the success flag first, since the item gives no reason.
Data::Album failureItem()
{
    return Data::Album(0, 0, std::string());
}

// An empty text does not count as digits, so "o=" and a lone "/" fail in isFilterText. Leading
// zeros and the size of the number are not checked, because the text is passed on as text and not
// converted here.
bool isDigits(std::string_view text)
{
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Accepts a slash with digits, such as "/34", or one of the letters o, g and l with "=" and
// digits, such as "g=12". "g=", "x=12" and "g=12&q=a" are refused, the last because "&" is no
// digit. Callers rely on this check when they join the text to an address without encoding it.
bool RadioDirectoryClient::isFilterText(const std::string& filter)
{
    // Has to come first: the lines below read the first two characters, and substr(2) throws when
    // the text is shorter than that.
    if (filter.size() < 2) return false;
    if (filter[0] == '/') return isDigits(std::string_view(filter).substr(1));
    return (filter[0] == 'o' || filter[0] == 'g' || filter[0] == 'l') && filter[1] == '=' &&
           isDigits(std::string_view(filter).substr(2));
}

// Encoding runs before the replacement, because the replacement looks for the "%20" that stands
// for a blank. "smooth jazz" becomes "smooth%20jazz" and then "smooth+jazz".
std::string RadioDirectoryClient::encodeSearchWords(const std::string& words)
{
    std::string encoded = Util::percentEncode(words);
    Util::replaceAll(encoded, "%20", "+");
    return encoded;
}

void RadioDirectoryClient::getRadios(std::uint64_t radioId, std::uint64_t offset, DirectoryCollectionCallback callback)
{
    fetchCollection(directoryPageUrl(address("/airable/radio/" + std::to_string(radioId) + "/radios"), offset), false,
                    std::move(callback));
}

// The true given to fetchCollection marks a list of feeds; the radio lists pass false.
void RadioDirectoryClient::getFeeds(std::uint64_t radioId, std::uint64_t offset, DirectoryCollectionCallback callback)
{
    fetchCollection(directoryPageUrl(address("/airable/radio/" + std::to_string(radioId) + "/feeds"), offset), true,
                    std::move(callback));
}

// Returns an empty string when the filter is refused, which getRadiosByFilter takes as its signal
// to report failure. An empty filter is allowed and adds no query.
std::string RadioDirectoryClient::m_filterListUrl(const char* filterPath, const std::string& filter,
                                                 std::uint64_t offset) const
{
    std::string url = address(filterPath);
    if (!filter.empty()) {
        // The text goes into the query as it stands: only the forms the filter values give.
        if (!isFilterText(filter)) {
            // The refused text may hold anything, so it goes through loggableText with a limit of
            // 64 before it reaches the log.
            m_log("Radio Link: getStations refused filter: " + loggableText(filter, 64), Util::LogError);
            return {};
        }
        url += "?" + filter;
    }
    return directoryPageUrl(url, offset);
}

// Only place, language and genre use the filter; for local and hq it is ignored. Those three share
// one path, so the filter text alone tells them apart.
void RadioDirectoryClient::getRadiosByFilter(RadioSelectionKind kind, const std::string& filter, std::uint64_t offset,
                                             DirectoryCollectionCallback callback)
{
    std::string url;
    switch (kind) {
    case RadioSelectionKind::local: url = directoryPageUrl(address("/airable/radios/local"), offset); break;
    case RadioSelectionKind::hq: url = directoryPageUrl(address("/airable/radios/hq"), offset); break;
    case RadioSelectionKind::place:
    case RadioSelectionKind::language:
    case RadioSelectionKind::genre: url = m_filterListUrl("/airable/radios/filter", filter, offset); break;
    }
    // Empty covers a refused filter and a kind outside the cases above. The callback then runs
    // before this method returns and no request is sent, so callers must be ready for an immediate
    // answer.
    if (url.empty()) {
        callback(false, 0, {});
        return;
    }
    fetchCollection(url, false, std::move(callback));
}

// Free text is encoded, while filter text is checked and used unchanged. Empty words are not
// refused: the request then goes out with an empty "q".
void RadioDirectoryClient::searchRadios(const std::string& words, std::uint64_t offset,
                                        DirectoryCollectionCallback callback)
{
    fetchCollection(directoryPageUrl(address("/airable/radios/filter?q=" + encodeSearchWords(words)), offset), false,
                    std::move(callback));
}

// Requests the record and hands it to readRadioRecord, which also checks that it belongs to
// radioId. Each way through the reply handler makes one callback, except when the client is gone:
// then there is none.
void RadioDirectoryClient::getRadio(std::uint64_t radioId, RadioCallback callback)
{
    // The weak pointer keeps a pending request from prolonging the client's life. Once locked in
    // the handler, self holds the client until the handler has logged and called back.
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_get(address("/id/airable/radio/" + std::to_string(radioId)),
          [weak, radioId, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                          const std::uint8_t* data) {
              const auto self = weak.lock();
              if (!self) return;
              if (!ok) {
                  self->m_log("Radio Link: getStationStreams error: " + std::to_string(status), Util::LogError);
                  callback(false, failureItem(), {}, false, false);
                  return;
              }
              std::optional<RadioRecord> radio;
              // The failure is only noted in the catch and reported after it. With the callback
              // inside the try, an exception thrown by the receiver would pass for a reading error
              // and lead to a second call.
              bool failed = false;
              try {
                  // A null data pointer is given length 0, so the length never promises bytes that
                  // are not there. The document ends with this block, so only the record is used
                  // afterwards.
                  const ReplyDocument document(data, data ? length : 0);
                  if (const Data::JsonValue* root = document.object()) radio = readRadioRecord(*root, radioId);
              } catch (const std::exception&) {
                  failed = true;
              }
              if (failed) {
                  self->m_log("Radio Link: getStationStreams reading error: " + std::to_string(status), Util::LogError);
                  callback(false, failureItem(), {}, false, false);
                  return;
              }
              // The log speaks of a title, but this branch also takes a reply without an object, a
              // record of another kind and one with a different radio id.
              if (!radio) {
                  self->m_log("Radio Link: getStationStreams no title error: " + std::to_string(status), Util::LogError);
                  callback(false, failureItem(), {}, false, false);
                  return;
              }
              callback(true, std::move(radio->item), std::move(radio->streams), radio->hasRelatedRadios,
                       radio->hasPodcasts);
          });
}

// Expects a key as streamTrack builds it, such as "1234/abc": the radio id, a slash and the
// stream's own key. The reply is read by readRadioPlay, whose outcome decides the log text and the
// answer.
void RadioDirectoryClient::getRadioStream(const std::string& streamKey, RadioPlayCallback callback)
{
    // The key becomes the end of the address path, so its form is checked before the request. A
    // refused key is answered at once, and its text is left out of the log.
    if (!isDirectoryStreamKey(streamKey)) {
        m_log("Radio Link: getStationStream refused stream key", Util::LogError);
        callback(false, nullptr);
        return;
    }
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_get(address("/airable/play/radio/" + streamKey),
          [weak, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                 const std::uint8_t* data) {
              const auto self = weak.lock();
              if (!self) return;
              if (!ok) {
                  self->m_log("Radio Link: getStationStream error: " + std::to_string(status), Util::LogError);
                  callback(false, nullptr);
                  return;
              }
              RadioPlay play;
              bool failed = false;
              try {
                  const ReplyDocument document(data, data ? length : 0);
                  // No check for a missing object is needed here, as readRadioPlay accepts a null
                  // root.
                  play = readRadioPlay(document.object());
              } catch (const std::exception&) {
                  failed = true;
              }
              const std::string suffix = std::to_string(status);
              if (failed) {
                  self->m_log("Radio Link: getStationStream reading error: " + suffix, Util::LogError);
                  callback(false, nullptr);
                  return;
              }
              switch (play.outcome) {
              // The pointer leads into the local play and is valid only during the callback; a
              // receiver that needs the track later must copy it. The return keeps the failure
              // call below the switch from running as well.
              case RadioPlayOutcome::track: callback(true, &*play.track); return;
              case RadioPlayOutcome::noContent:
                  self->m_log("Radio Link: getStationStream no content error: " + suffix, Util::LogError);
                  break;
              case RadioPlayOutcome::noTitle:
                  self->m_log("Radio Link: getStationStream no title error: " + suffix, Util::LogError);
                  break;
              case RadioPlayOutcome::noStationId:
                  self->m_log("Radio Link: getStationStream no station id error: " + suffix, Util::LogError);
                  break;
              // A radio without a usable stream also ends in the failure call, but without a log
              // entry.
              case RadioPlayOutcome::noStream: break;
              }
              callback(false, nullptr);
          });
}

// Uses the same address as getRadioStream, but takes only the stream address from the redirect and
// builds no track. A refused key gives status 0, as no server was asked.
void RadioDirectoryClient::resolveRadioStream(const std::string& streamKey, StreamAddressCallback callback)
{
    if (!isDirectoryStreamKey(streamKey)) {
        m_log("Radio Link: getStationStreamUrl refused stream key", Util::LogError);
        callback(false, {}, 0);
        return;
    }
    m_resolveAddress(address("/airable/play/radio/" + streamKey), "getStationStreamUrl", std::move(callback));
}

// Reads the "url" member of a "redirect" reply. The logName only names the caller's operation in
// the log and has no effect on the request.
void RadioDirectoryClient::m_resolveAddress(const std::string& url, const std::string& logName,
                                            StreamAddressCallback callback)
{
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_get(url, [weak, logName, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                              const std::uint8_t* data) {
        const auto self = weak.lock();
        if (!self) return;
        const std::string suffix = std::to_string(status);
        // A refusal (a server error) is the directory's, said in its words by the caller.
        if (!ok || status >= 400) {
            self->m_log("Radio Link: " + logName + " error: " + suffix, Util::LogError);
            // Only a status from 400 up is passed on, even if the request itself counted as ok:
            // 503 arrives as 503. A failure with a lower status arrives as 0, which tells the
            // caller there is no server refusal to explain.
            callback(false, {}, status >= 400 ? status : 0);
            return;
        }
        // The text is copied into this string because the document it is read from ends with the
        // try block. It stays empty when the reply is no redirect or has no "url" text, and that
        // leads to the "no URL" branch.
        std::optional<std::string> address;
        bool failed = false;
        try {
            const ReplyDocument document(data, data ? length : 0);
            const Data::JsonValue* root = document.object();
            if (hasDirectoryKind(root, "redirect"))
                if (const auto text = Data::jsonString(Data::jsonMember(*root, "url"))) address.emplace(*text);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed) {
            self->m_log("Radio Link: " + logName + " JSON error: " + suffix, Util::LogError);
            callback(false, {}, 0);
            return;
        }
        // Only an absolute web address may reach the stream input.
        if (!address || !isPlayableStreamUrl(*address)) {
            self->m_log("Radio Link: " + logName + " no URL error: " + suffix, Util::LogError);
            callback(false, {}, 0);
            return;
        }
        callback(true, *address, 0);
    });
}

// Both podcasts and kind choose the path. The kinds local and hq have no values to list, so their
// path stays null and the call fails without a request.
void RadioDirectoryClient::getFilterValues(bool podcasts, RadioSelectionKind kind, const std::string& selection,
                                           std::uint64_t offset, FilterValuesCallback callback)
{
    const char* path = nullptr;
    switch (kind) {
    case RadioSelectionKind::place: path = podcasts ? "/airable/feeds/filter/origins" : "/airable/radios/filter/origins"; break;
    case RadioSelectionKind::language:
        path = podcasts ? "/airable/feeds/filter/languages" : "/airable/radios/filter/languages";
        break;
    case RadioSelectionKind::genre: path = podcasts ? "/airable/feeds/filter/genres" : "/airable/radios/filter/genres"; break;
    default: break;
    }
    // The selection goes into the address as it stands: only the forms the values give.
    if (!path || (!selection.empty() && !isFilterText(selection))) {
        callback(false, 0, {});
        return;
    }
    std::string url = address(path);
    // A selection such as "/34" lengthens the path, giving "/airable/radios/filter/genres/34",
    // while "o=12" becomes the query "?o=12". This happens before directoryPageUrl so that the
    // offset is applied to the complete address.
    if (!selection.empty()) url += selection[0] == '/' ? selection : "?" + selection;
    url = directoryPageUrl(url, offset);
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    // The remembered value is worked out now, because the handler does not keep the selection
    // itself.
    m_get(url, [weak, kind, remembered = rememberedFilterValue(selection), callback = std::move(callback)](
                   bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data) {
        const auto self = weak.lock();
        if (!self) return;
        if (!ok) {
            self->m_log("Radios Link: getFilterItems error: " + std::to_string(status), Util::LogError);
            callback(false, 0, {});
            return;
        }
        std::optional<DirectoryFilterPage> page;
        bool failed = false;
        try {
            page = readFilterValuePage(asText(data), data ? length : 0, kind, remembered, self->m_setup.pictureBase);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed) {
            self->m_log("Radio Link: getFilterItems error: " + std::to_string(status), Util::LogError);
            callback(false, 0, {});
            return;
        }
        // An empty page and an exception differ only in the log; the receiver gets false, 0 and an
        // empty list for both.
        if (!page) {
            self->m_log("Radio Link: getFilterItems json error", Util::LogError);
            callback(false, 0, {});
            return;
        }
        callback(true, page->count, std::move(page->values));
    });
}

// Sends an action and reports true only if the directory's message names that same action. A reply
// that merely arrives is not enough.
void RadioDirectoryClient::m_sendAction(const std::string& path, const std::string& expected,
                                        const std::string& logName, std::function<void(bool)> done)
{
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_get(address(path), [weak, expected, logName, done = std::move(done)](bool ok, std::int32_t status,
                                                                          std::size_t length, const std::uint8_t* data) {
        const auto self = weak.lock();
        if (!self) return;
        if (!ok) {
            self->m_log("Radio Link: " + logName + " error: " + std::to_string(status), Util::LogError);
            done(false);
            return;
        }
        bool confirmed = false;
        bool failed = false;
        try {
            const ReplyDocument document(data, data ? length : 0);
            const Data::JsonValue* root = document.object();
            // hasDirectoryKind is true only with a root whose "id" could be read, so the later
            // parts may follow those pointers; the order of the && matters. The third element of
            // "id" must equal expected, so a message about another id or action does not confirm
            // this one.
            confirmed = hasDirectoryKind(root, "message") &&
                        Data::jsonString(&Data::jsonArrayElement(*Data::jsonMember(*root, "id"), 2)) ==
                            std::optional<std::string_view>(expected);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed) self->m_log("Radio Link: " + logName + " JSON error: " + std::to_string(status), Util::LogError);
        done(confirmed && !failed);
    });
}

// Adds the tile to the list and the item to the index, once per id. The tile is built before the
// lock is taken, so the mutex is held only for the search and the insertion.
void RadioDirectoryClient::m_listFavorite(bool podcasts, std::uint64_t id, const Data::Album& item)
{
    Controller::VignetteItem tile;
    tile.objectSource = podcasts ? Data::ObjectSource::podcast : Data::ObjectSource::radio;
    tile.streamingId = std::to_string(id);
    tile.title = item.title;
    tile.subtitle = Data::RadioInfo::fromJson(item).slogan;
    tile.imageUri = item.imageUrl(600, 600);
    tile.favorite = true;
    // The search and the insertion share one lock. If it were released between them, two replies
    // for the same id could both find nothing and add the tile twice.
    std::lock_guard lock(m_favoritesMutex);
    auto& list = podcasts ? m_podcastFavorites : m_radioFavorites;
    // Directory tiles differ only by their id: the same id is the same tile.
    const bool listed = std::any_of(list.begin(), list.end(), [&](const Controller::VignetteItem& other) {
        return other.streamingId == tile.streamingId && !other.service && other.albumId == 0 && other.playable &&
               !other.isPlaylist;
    });
    // A repeated mark leaves both the list and the index untouched.
    if (listed) return;
    if (favoritesIndex) favoritesIndex->addAlbum(item);
    list.push_back(std::move(tile));
}

// Matches by id alone and erases the first hit. A missing tile is no error: the id is still
// removed from the index, if there is one.
void RadioDirectoryClient::m_unlistFavorite(bool podcasts, std::uint64_t id)
{
    const std::string key = std::to_string(id);
    std::lock_guard lock(m_favoritesMutex);
    auto& list = podcasts ? m_podcastFavorites : m_radioFavorites;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Controller::VignetteItem& tile) { return tile.streamingId == key; });
    if (found != list.end()) list.erase(found);
    if (!favoritesIndex) return;
    if (podcasts)
        favoritesIndex->removePodcast(id);
    else
        favoritesIndex->removeRadio(id);
}

// Runs in steps: the action is sent, the directory confirms it, and only then does the local list
// change. An insert needs one more request, as the tile takes its title and picture from the item.
// A removal needs just the id.
void RadioDirectoryClient::m_markFavorite(bool podcasts, bool insert, std::uint64_t id, ItemFetch fetchItem,
                                          FavoriteCallback callback)
{
    const std::string key = std::to_string(id);
    const std::string kind = podcasts ? "feed" : "radio";
    const std::string action = insert ? "insert" : "remove";
    const std::string logName = std::string(insert ? "create" : "delete") + (podcasts ? "FavoritePodcast" : "FavoriteRadio");
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    // For radio 1234 and an insert the path is "/actions/favorites/airable/radio/1234/insert" and
    // the expected text "favorites.radio.1234.insert". Both come from the same parts and have to
    // stay in step, or no action would be confirmed.
    m_sendAction("/actions/favorites/airable/" + kind + "/" + key + "/" + action,
                 "favorites." + kind + "." + key + "." + action, logName,
                 [weak, podcasts, insert, id, logName, fetchItem = std::move(fetchItem),
                  callback = std::move(callback)](bool confirmed) {
                     const auto self = weak.lock();
                     if (!self) return;
                     // A removal always ends here, so fetchItem is not called for it and may be
                     // empty. An unconfirmed action leaves the local list as it was.
                     if (!confirmed || !insert) {
                         if (confirmed) self->m_unlistFavorite(podcasts, id);
                         callback(confirmed);
                         return;
                     }
                     // The directory keeps the mark even when the item cannot be read now.
                     fetchItem([weak, podcasts, id, logName, callback](bool ok, const Data::Album& item) {
                         const auto self = weak.lock();
                         if (!self) return;
                         if (!ok) {
                             self->m_log("Radio Link: " + logName + " error retrieving " +
                                             (podcasts ? "podcast" : "radio"),
                                         Util::LogError);
                             // The receiver gets false here although the action was confirmed,
                             // because no tile was listed.
                             callback(false);
                             return;
                         }
                         self->m_listFavorite(podcasts, id, item);
                         callback(true);
                     });
                 });
}

// Supplies getRadio as the way to fetch the item; the streams and the two flags it also delivers
// are dropped. If the client is gone by then, done is not called and the chain ends silently.
void RadioDirectoryClient::addRadioFavorite(std::uint64_t radioId, FavoriteCallback callback)
{
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_markFavorite(false, true, radioId, [weak, radioId](std::function<void(bool, const Data::Album&)> done) {
        if (const auto self = weak.lock())
            self->getRadio(radioId, [done](bool ok, Data::Album item, std::vector<Data::Track>, bool, bool) {
                done(ok, item);
            });
    }, std::move(callback));
}

// The empty fetch function is allowed because a removal never reaches the fetching step.
void RadioDirectoryClient::removeRadioFavorite(std::uint64_t radioId, FavoriteCallback callback)
{
    m_markFavorite(false, false, radioId, {}, std::move(callback));
}

}  // namespace Corvelane::Streaming
