// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/artists/Artist.h"

#include "library/albums/Album.h"
#include "library/tracks/JsonFields.h"

#include <stdexcept>

namespace Corvelane::Data {

namespace J = JsonFields;

// Writes an artist as a JSON object and builds one back from such an object, so key names and
// value forms in the two halves have to change together. The type, names, sort key, role flags and
// numeric source are required on reading; the rest may be absent. With namedValues the output
// gains the source's name and a favorite flag and drops the biography; the constructor reads
// neither added member. The strm members are handled for streaming artists alone, and their nested
// albums are left to Album.
void Artist::toJson(JsonWriter& w, bool namedValues) const
{
    w.StartObject();
    J::integer(w, "type", static_cast<int32_t>(type));
    J::optInt64(w, "artist_id", artist_id);
    J::text(w, "name", name);
    J::nonEmpty(w, "mb_name", mb_name);
    J::text(w, "sortName", sortName);
    J::base64(w, "sortBinaryName", sortBinaryName);
    J::nonEmpty(w, "mbid", mbid);
    J::boolean(w, "isPerformer", isPerformer);
    J::boolean(w, "isComposer", isComposer);
    J::boolean(w, "isEnsemble", isEnsemble);
    if (!namedValues)
        J::nonEmpty(w, "biography", biography);
    J::integer(w, "objectSourceIntId", static_cast<int32_t>(objectSource));
    if (namedValues)
        J::text(w, "objectSource", objectSourceName(objectSource));
    J::service(w, service, namedValues);
    if (service)
        J::int64(w, "streamingId", streamingId);
    J::optInt64(w, "image_id", image_id);
    J::optDouble(w, "favoritedDate", favoritedDate);
    if (namedValues)
        J::boolean(w, "favorite", favoritedDate.has_value());
    if (type == ArtistType::streaming && service) {
        J::nonEmpty(w, "strmImageId", strmImageId);
        J::nonEmpty(w, "strmThumbnail", strmThumbnail);
        J::nonEmpty(w, "strmSmallImage", strmSmallImage);
        J::nonEmpty(w, "strmLargeImage", strmLargeImage);
        J::int64(w, "strmTotalAlbums", strmTotalAlbums);
        if (!strmAlbums.empty()) {
            J::key(w, "strmAlbums");
            w.StartArray();
            // The nested albums are written with namedValues off, whatever the artist itself was
            // written with.
            for (const Album& album : strmAlbums)
                album.toJson(w, false);
            w.EndArray();
        }
    }
    w.EndObject();
}

Artist::Artist(LibraryDatabase* db, const JsonValue& o) : database(db)
{
    auto refuse = [] { throw std::runtime_error("Unable to construct from JSON object"); };
    // The tests run left to right, so members are looked up only once o is known to be an object.
    // They also let the reads below call GetInt and dereference name and sortName without asking
    // again.
    if (!o.IsObject() || !J::hasInt(o, "type") || !J::hasString(o, "name") || !J::hasString(o, "sortName")
        || !J::hasString(o, "sortBinaryName") || !J::hasBool(o, "isPerformer") || !J::hasBool(o, "isComposer")
        || !J::hasBool(o, "isEnsemble") || !J::hasInt(o, "objectSourceIntId"))
        refuse();
    const int32_t typeNumber = J::member(o, "type")->GetInt();
    // Tested before the cast, so type never takes a number outside 0 to 3: a 4 is refused.
    if (typeNumber < 0 || typeNumber > 3)
        refuse();
    type = static_cast<ArtistType>(typeNumber);
    name = *J::optString(o, "name");
    sortName = *J::optString(o, "sortName");
    sortBinaryName = *J::optBase64(o, "sortBinaryName");
    isPerformer = J::isTrue(o, "isPerformer");
    isComposer = J::isTrue(o, "isComposer");
    isEnsemble = J::isTrue(o, "isEnsemble");
    objectSource = static_cast<ObjectSource>(J::member(o, "objectSourceIntId")->GetInt());
    artist_id = J::optInt64(o, "artist_id");
    // A missing text leaves the member at its default, whereas the optionals assigned directly,
    // such as artist_id, end up empty.
    if (auto v = J::optString(o, "mb_name"))
        mb_name = *v;
    if (auto v = J::optString(o, "mbid"))
        mbid = *v;
    if (auto v = J::optString(o, "biography"))
        biography = *v;
    image_id = J::optInt64(o, "image_id");
    favoritedDate = J::optNumber(o, "favoritedDate");
    service = J::service(o);
    if (auto v = J::optInt64(o, "streamingId"))
        streamingId = *v;
    if (type == ArtistType::streaming) {
        if (auto v = J::optString(o, "strmImageId"))
            strmImageId = *v;
        if (auto v = J::optString(o, "strmThumbnail"))
            strmThumbnail = *v;
        if (auto v = J::optString(o, "strmSmallImage"))
            strmSmallImage = *v;
        if (auto v = J::optString(o, "strmLargeImage"))
            strmLargeImage = *v;
        if (auto v = J::optInt64(o, "strmTotalAlbums"))
            strmTotalAlbums = *v;
        if (const J::Value* albums = J::member(o, "strmAlbums"); albums && albums->IsArray()) {
            strmAlbums.reserve(albums->Size());
            for (const auto& element : albums->GetArray()) {
                if (!element.IsObject())
                    continue;
                try {
                    // These albums are built without a database. If the constructor throws, the
                    // vector stays as it was, so three objects with one bad among them leave two,
                    // in their order.
                    strmAlbums.emplace_back(nullptr, element);
                } catch (const std::runtime_error&) {
                    // A bad album of a streaming artist's list is skipped, the rest is kept.
                }
            }
        }
        // Only a streaming artist must name a service; the other types are accepted without one.
        if (!service)
            refuse();
    }
}

}  // namespace Corvelane::Data
