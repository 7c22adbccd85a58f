// SPDX-License-Identifier: GPL-3.0-or-later
// The explore categories and the listener's mixes: the lists whose replies are arrays.

#include "streaming/tidal/TidalClient.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "streaming/client/ServiceAddress.h"
#include "streaming/tidal/TidalCallFrame.h"
#include "streaming/tidal/TidalIds.h"
#include "streaming/tidal/TidalRecords.h"

#include <algorithm>

namespace Corvelane::Streaming {

namespace {

// Fetches the explore categories, the listener's daily mixes and the tracks of one mix, and hands
// them on as records. Replies with an array at the root pass through readArrayReply(), which turns
// a failed call, a wrong root or an exception into false; the tracks of a mix come through the
// paged list instead. Entries without the members they need are skipped, so one bad entry does not
// cost the whole list. The reply handlers hold copies of what they need, since they run after the
// method has returned.
std::optional<std::string> text(const Data::JsonValue& object, std::string_view key)
{
    if (const auto value = Data::jsonString(Data::jsonMember(object, key))) return std::string(*value);
    return std::nullopt;
}

// One entry of an explore category's list: its sub-path, its name (as the service names it,
// or a localised name for the added entries) and the kinds of content it holds.
SelectionItem tidalCategoryTile(std::string path, std::string name, std::string imageUri, std::int32_t kinds)
{
    SelectionItem tile;
    tile.id = std::move(path);
    tile.service = Service::TIDAL;
    tile.name = std::move(name);
    tile.imageUri = std::move(imageUri);
    tile.contentKinds = kinds;
    return tile;
}

// A picture address from a reply is fetched later: only https addresses are kept.
std::string pictureAddress(std::optional<std::string> address)
{
    // A missing address and a refused one both come out as empty text, which the callers read as
    // "no picture".
    return address && isHttpsAddress(*address) ? *address : std::string();
}

// The mix's picture of one size letter: "mixImages" (objects with "url"), else "images"
// (plain texts).
std::string mixPicture(const Data::JsonValue& mix, const char* size, bool fromImages)
{
    // The caller chooses the member, and nothing in here falls back from one to the other. The
    // callers ask a second time with fromImages set when the first answer is empty.
    if (!fromImages) {
        const Data::JsonValue* images = Data::jsonMember(mix, "mixImages");
        if (!Data::jsonIsObject(images)) return {};
        const Data::JsonValue* entry = Data::jsonMember(*images, size);
        return Data::jsonIsObject(entry) ? pictureAddress(text(*entry, "url")) : std::string();
    }
    const Data::JsonValue* images = Data::jsonMember(mix, "images");
    return Data::jsonIsObject(images) ? pictureAddress(text(*images, size)) : std::string();
}

// Runs `read` on the array root of a reply, with the call's log lines for the failures.
template <typename Read>
bool readArrayReply(const ReplyLog& log, const std::string& logName, bool ok, std::int32_t status, std::size_t length,
                    const std::uint8_t* data, Read read)
{
    const std::string prefix = "Tidal " + logName + " error: ";
    // The body of a failed call is not parsed; its status goes to the log.
    if (!ok) {
        log(prefix + std::to_string(status));
        return false;
    }
    try {
        // The parsed document lives until the end of this block, so `read` has to copy what it
        // wants to keep and must not store references into the root.
        const ReplyDocument document(data, length);
        const Data::JsonValue* root = document.root();
        if (!Data::jsonIsArray(root)) {
            log("Tidal " + logName + " error no json");
            return false;
        }
        return read(*root);
    } catch (const std::exception& error) {
        // An exception can come after `read` has already filled some of the caller's variables.
        // getCategories() and getMyMixes() therefore drop their lists when the result is false.
        log(prefix + std::to_string(status) + " exception: " + error.what());
    }
    return false;
}

}  // namespace

void TidalClient::getCategories(std::int32_t categoryIndex, CategoriesCallback callback)
{
    // The index is the category's number. getFeaturedPlaylists() has the same table in the same
    // order, so a change here has to be made there too, along with the range checks of both.
    static const char* const paths[] = {"/genres", "/moods", "/featured", "/rising", "/channels"};
    if (categoryIndex < 0 || categoryIndex > 4) {
        callback(false, {});
        return;
    }
    const ReplyLog log = replyLog();
    const std::string assets = m_endpoints.tidalAssetBaseUrl();
    // A weak reference keeps a pending request from holding the client alive.
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    tidalGatedRaw(*this, m_endpoints.tidalApiBaseUrl() + paths[categoryIndex] + "?countryCode=" + session()->countryCode,
                  [weak, log, assets, categoryIndex, callback](bool ok, std::int32_t status, std::size_t length,
                                                               const std::uint8_t* data, const Net::HttpClient::Headers&) {
                      const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
                      // When the client is gone the reply is dropped and the callback is not
                      // called.
                      if (!self) return;
                      std::vector<SelectionItem> items;
                      if (ok && data) {
                          // An error object says why; the log keeps its message.
                          const ReplyDocument document(data, length);
                          // The category list is an array, so an object at the root ends the call
                          // as a failure, with or without a message. An array falls through and is
                          // parsed again by readArrayReply().
                          if (const auto* object = document.object()) {
                              if (const auto message = text(*object, "userMessage"))
                                  log("TIDAL login error: " + loggableText(*message));
                              callback(false, {});
                              return;
                          }
                      }
                      const bool read = readArrayReply(log, "getCategories", ok, status, length, data,
                                                       [&](const Data::JsonValue& root) {
                          for (std::size_t i = 0; i < Data::jsonArraySize(&root); ++i) {
                              const Data::JsonValue& element = Data::jsonArrayElement(root, i);
                              const auto path = text(element, "path");
                              const auto name = text(element, "name");
                              // The path becomes an address later: plain segments only.
                              if (!path || !name || !isCategoryPath(*path)) continue;
                              // The assets address ends in "/", so the path "pop" gives the
                              // picture ".../assets/tidal/pop.jpg".
                              SelectionItem item = tidalCategoryTile(*path, *name, assets + *path + ".jpg", 0);
                              // contentKinds is a set of bits: 8 playlists, 4 artists, 2 albums, 1
                              // tracks. An entry with playlists and albums ends up as 8 + 2 = 10.
                              if (Data::jsonIsTrue(Data::jsonMember(element, "hasPlaylists"))) item.contentKinds |= 8;
                              if (Data::jsonIsTrue(Data::jsonMember(element, "hasArtists"))) item.contentKinds |= 4;
                              if (Data::jsonIsTrue(Data::jsonMember(element, "hasAlbums"))) item.contentKinds |= 2;
                              if (Data::jsonIsTrue(Data::jsonMember(element, "hasTracks"))) item.contentKinds |= 1;
                              items.push_back(std::move(item));
                          }
                          // An empty array, or one whose entries were all skipped, still counts as
                          // a successful read.
                          return true;
                      });
                      if (!read) {
                          callback(false, {});
                          return;
                      }
                      // Index 2 is "/featured", the one list that gets entries of the program's
                      // own.
                      if (categoryIndex == 2) {
                          auto added = [&](const char* id, const char* key, const char* picture, std::int32_t kinds) {
                              items.push_back(tidalCategoryTile(id, Util::localizedString(key), assets + picture, kinds));
                          };
                          // Looked up before anything is added, so a "mqaMaster" entry from the
                          // service is kept and not doubled.
                          const bool hasHiRes = std::any_of(items.begin(), items.end(),
                                                            [](const SelectionItem& i) { return i.id == "mqaMaster"; });
                          // The entry needs bit 8 in the allowed qualities. That is a different
                          // set of bits from contentKinds, where the 10 passed below means
                          // playlists and albums.
                          if ((self->allowedQualities() & 8) && !hasHiRes)
                              added("mqaMaster", "TidalFeaturedCategoryHires", "exploreHires.jpg", 10);
                          // The 3 stands for albums and tracks, 2 + 1. The id has two segments,
                          // which getFeaturedPlaylists() accepts as a category path.
                          added("rising/new", "TidalSourceRising", "rising.jpg", 3);
                          // getFeaturedPlaylists() compares the path with this very id and answers
                          // with getMyMixes(), so the two texts must stay the same.
                          added("myMix", "TidalSourceMyMix", "myMix.jpg", 8);
                          // remove_if() moves the kept entries to the front in their order, and
                          // erase() cuts off the rest.
                          items.erase(std::remove_if(items.begin(), items.end(),
                                                     [](const SelectionItem& i) { return i.id == "local"; }),
                                      items.end());
                      }
                      callback(true, std::move(items));
                  });
}

void TidalClient::getMyMixes(PlaylistListCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, 0, {});
        return;
    }
    const ReplyLog log = replyLog();
    tidalGatedRaw(*this, m_endpoints.tidalApiBaseUrl() + "/mixes/daily/track?countryCode=" + session()->countryCode,
                  [log, callback](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                  const Net::HttpClient::Headers&) {
                      std::vector<Data::Playlist> playlists;
                      const bool read = readArrayReply(log, "getMyMixes", ok, status, length, data,
                                                       [&](const Data::JsonValue& root) {
                          for (std::size_t i = 0; i < Data::jsonArraySize(&root); ++i) {
                              const Data::JsonValue& mix = Data::jsonArrayElement(root, i);
                              const auto id = text(mix, "id");
                              const auto title = text(mix, "title");
                              // A mix without an id or a title is left out and not counted: five
                              // mixes with one untitled give a count of 4.
                              if (!id || !title) continue;
                              Data::Playlist playlist(Service::TIDAL, *id);
                              playlist.type = Data::PlaylistType::streamingNormal;
                              playlist.title = *title;
                              std::string small = mixPicture(mix, "S", false);
                              std::string large = mixPicture(mix, "L", false);
                              // Both sizes are taken from the same member. If either is missing in
                              // "mixImages", both are read again from "images", and a size found
                              // the first time is replaced even when "images" has none.
                              if (small.empty() || large.empty()) {
                                  small = mixPicture(mix, "S", true);
                                  large = mixPicture(mix, "L", true);
                              }
                              // The small picture also serves as the medium one. Without a picture
                              // the lists stay as the constructor left them.
                              if (!small.empty()) playlist.smallImageUrls = playlist.mediumImageUrls = {small};
                              if (!large.empty()) playlist.largeImageUrls = {large};
                              playlists.push_back(std::move(playlist));
                          }
                          return true;
                      });
                      if (!read) {
                          callback(false, 0, {});
                          return;
                      }
                      // Counted before the move: the order in which a call's arguments are
                      // evaluated is not fixed, so a size() among them could read a vector already
                      // emptied.
                      const auto count = static_cast<std::int64_t>(playlists.size());
                      callback(true, count, std::move(playlists));
                  });
}

void TidalClient::getMixTracks(const std::string& mixId, std::int64_t maxCount, TrackListCallback callback)
{
    // An empty id would turn the address into "/mixes//items". There is no sign-in check in this
    // method.
    if (mixId.empty()) {
        callback(false, 0, {});
        return;
    }
    TidalPagedList<Data::Track> list;
    // The id is not held to digits as track ids are, so it is percent-encoded before it goes into
    // the path.
    list.url = m_endpoints.tidalApiBaseUrl() + "/mixes/" + Util::percentEncode(mixId) +
               "/items?countryCode=" + session()->countryCode;
    list.pageSize = 25;
    list.logPrefix = "Tidal getMyMixTracks error: ";
    list.advanceByItems = true;
    // The track sits inside the element's "item" member; an element without such an object yields
    // no track.
    list.readItem = [](const Data::JsonValue& element, std::int64_t, bool&) -> std::optional<Data::Track> {
        const Data::JsonValue* item = Data::jsonMember(element, "item");
        if (!Data::jsonIsObject(item)) return std::nullopt;
        return tidalTrackFromJson(*item);
    };
    // The smaller bound wins: with a maxItemCount() of 1000, asking for 5000 gives 1000 and asking
    // for 20 gives 20.
    tidalPagedList(*this, std::move(list), 0, std::min<std::int64_t>(maxCount, maxItemCount()), std::move(callback));
}

// Asks for the same daily list as getMyMixes() and searches it for the one mix, so its cost is
// that of the whole list.
void TidalClient::getMyMixDetails(const std::string& mixId, MixDetailsCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, {}, {}, {});
        return;
    }
    const ReplyLog log = replyLog();
    tidalGatedRaw(*this, m_endpoints.tidalApiBaseUrl() + "/mixes/daily/track?countryCode=" + session()->countryCode,
                  [log, mixId, callback](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                         const Net::HttpClient::Headers&) {
                      // Doubles as the sign that the mix was found: it ends the search loop and
                      // decides the answer below.
                      std::optional<std::string> title;
                      std::vector<Data::Artist> artists;
                      std::string picture;
                      readArrayReply(log, "getMyMixDetails", ok, status, length, data, [&](const Data::JsonValue& root) {
                          for (std::size_t i = 0; i < Data::jsonArraySize(&root) && !title; ++i) {
                              const Data::JsonValue& mix = Data::jsonArrayElement(root, i);
                              // An absent id compares as unequal to any text, so such an entry is
                              // skipped as well.
                              if (text(mix, "id") != mixId) continue;
                              const auto found = text(mix, "title");
                              // A matching entry without a title does not end the search.
                              if (!found) continue;
                              title = *found;
                              const Data::JsonValue* list = Data::jsonMember(mix, "artists");
                              for (std::size_t a = 0; a < Data::jsonArraySize(list); ++a) {
                                  // The inner handler drops a single unreadable artist. Without it
                                  // the exception would leave the whole read, and the artists
                                  // after it and the picture would be lost.
                                  try {
                                      artists.push_back(tidalArtistFromJson(Data::jsonArrayElement(*list, a)));
                                  } catch (const std::exception&) {
                                  }
                              }
                              // One size is wanted here, so the fallback to "images" concerns this
                              // picture alone.
                              picture = mixPicture(mix, "M", false);
                              if (picture.empty()) picture = mixPicture(mix, "M", true);
                          }
                          return true;
                      });
                      // The result of readArrayReply() is not looked at. A failed call, an unknown
                      // id and a mix without a title all leave the title unset and end here.
                      if (!title) {
                          callback(false, {}, {}, {});
                          return;
                      }
                      callback(true, *title, std::move(artists), picture);
                  });
}

}  // namespace Corvelane::Streaming
