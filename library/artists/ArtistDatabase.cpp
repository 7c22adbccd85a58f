// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/artists/Artist.h"

#include "foundation/log/Log.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "foundation/text/TextFolding.h"
#include "library/tracks/TrackSql.h"

#include <stdexcept>

namespace Corvelane::Data {

using namespace TrackSql;

Artist::Artist(LibraryDatabase* db, int64_t artistId) : database(db)
{
    if (!loadSync(artistId)) {
        logMessage("Exception: Unable to load artist " + std::to_string(artistId), Util::LogError);
        throw std::runtime_error("Unable to load artist");
    }
}

bool Artist::loadSync(int64_t artistId)
{
    if (!database)
        return false;
    return database->runSync([&] { return load(artistId); }, 0);
}

bool Artist::load(int64_t artistId)
{
    auto s = prepare(database->connection(), TrackSql::kArtistById);
    if (!s)
        return false;
    s->bindInt64(1, artistId);
    if (s->stepResult() != Code::Row)
        return false;
    auto text = [&](int i) { return s->columnIsNull(i) ? std::string() : s->columnText(i); };
    artist_id = artistId;
    name = text(0);
    mb_name = text(1);
    sortName = text(2);
    sortBinaryName = s->columnIsNull(3) ? std::string() : s->columnBlob(3);
    mbid = text(4);
    isPerformer = s->columnInt64(5) != 0;
    isComposer = s->columnInt64(6) != 0;
    isEnsemble = s->columnInt64(7) != 0;
    biography = text(8);
    image_id = optInt64(*s, 9);
    streamingId = s->columnIsNull(10) ? 0 : s->columnInt64(10);
    if (auto number = optInt32(*s, 11))
        service = static_cast<Streaming::Service>(*number);
    else
        service.reset();
    objectSource = static_cast<ObjectSource>(s->columnInt64(12));
    favoritedDate = optDouble(*s, 13);
    if (favoritedDate)
        favoritedDate = julianToSeconds(*favoritedDate);
    return true;
}

bool Artist::saveTask()
{
    SqliteConnection& c = database->connection();
    const std::string nameCollated = Util::removeDiacritics(name);
    std::optional<double> favoriteJulian;
    if (favoritedDate)
        favoriteJulian = toJulian(*favoritedDate);

    if (artist_id) {
        auto s = prepare(c, "UPDATE artists SET name = ?, name_collated = ?, mb_name = ?, sort_name = ?, "
                            "sort_binary_name = ?, mbid = ?, is_performer = ?, is_composer = ?, is_ensemble = ?, "
                            "biography = ?, image_id = ?, streaming_id = ?, service_id = ?, source = ?, "
                            "favorite_date = ? WHERE artist_id = ?");
        bool ok = false;
        if (s) {
            s->bindText(1, name).bindText(2, nameCollated);
            bindTextOrNull(*s, 3, mb_name);
            s->bindText(4, sortName).bindBlob(5, sortBinaryName);
            bindTextOrNull(*s, 6, mbid);
            s->bindInt64(7, isPerformer).bindInt64(8, isComposer).bindInt64(9, isEnsemble);
            bindTextOrNull(*s, 10, biography);
            bindOptional(*s, 11, image_id);
            if (service)
                s->bindInt64(12, streamingId).bindInt64(13, static_cast<int64_t>(*service));
            else
                s->bindNull(12).bindNull(13);
            s->bindInt64(14, static_cast<int64_t>(objectSource));
            bindOptional(*s, 15, favoriteJulian);
            s->bindInt64(16, *artist_id);
            ok = s->stepResult() == Code::Done;
        }
        if (!ok)
            logMessage("update save artist " + name + " failed with error " + c.errorMessage(), Util::LogError);
        return ok;
    }

    std::string columns = "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, is_performer, "
                          "is_composer, is_ensemble, source";
    std::string values = "?, ?, ?, ?, ?, ?, ?, ?";
    auto add = [&](bool engaged, const char* column) {
        if (engaged) {
            columns.append(", ").append(column);
            values.append(", ?");
        }
    };
    add(!mb_name.empty(), "mb_name");
    add(!mbid.empty(), "mbid");
    add(!biography.empty(), "biography");
    add(image_id.has_value(), "image_id");
    add(service.has_value(), "streaming_id");
    add(service.has_value(), "service_id");
    add(favoritedDate.has_value(), "favorite_date");
    bool ok = false;
    if (auto s = prepare(c, columns + ") VALUES (" + values + ")")) {
        int i = 1;
        s->bindText(i++, name);
        s->bindText(i++, nameCollated);
        s->bindText(i++, sortName);
        s->bindBlob(i++, sortBinaryName);
        s->bindInt64(i++, isPerformer);
        s->bindInt64(i++, isComposer);
        s->bindInt64(i++, isEnsemble);
        s->bindInt64(i++, static_cast<int64_t>(objectSource));
        if (!mb_name.empty())
            s->bindText(i++, mb_name);
        if (!mbid.empty())
            s->bindText(i++, mbid);
        if (!biography.empty())
            s->bindText(i++, biography);
        if (image_id)
            s->bindInt64(i++, *image_id);
        if (service) {
            s->bindInt64(i++, streamingId);
            s->bindInt64(i++, static_cast<int64_t>(*service));
        }
        if (favoriteJulian)
            s->bindDouble(i++, *favoriteJulian);
        ok = s->stepResult() == Code::Done;
    }
    if (ok)
        artist_id = c.lastInsertRowid();
    else
        logMessage("save artist " + name + " failed with error " + c.errorMessage(), Util::LogError);
    return ok;
}

bool Artist::save()
{
    if (type != ArtistType::library || !database)
        return false;
    return database->runSync([&] { return saveTask(); }, 0);
}

bool Artist::setFavorite(bool favorite)
{
    if (type != ArtistType::library)
        return false;
    if (favorite)
        favoritedDate = currentSeconds();
    else
        favoritedDate.reset();
    if (!artist_id || !database)
        return true;
    return writeFavoriteDate(*database, "UPDATE artists SET favorite_date = ? WHERE artist_id = ?", favoritedDate,
                             *artist_id, "artist " + name);
}

bool Artist::findOrInsert(LibraryDatabase* db)
{
    if (type != ArtistType::file && type != ArtistType::streaming)
        return false;
    database = db;
    const ArtistType kind = type;
    return database->runSync(
        [&] {
            SqliteConnection& c = database->connection();
            std::optional<int64_t> found;
            auto s = kind == ArtistType::file
                ? prepare(c, "SELECT artist_id FROM artists WHERE name = ? AND source = 2")
                : prepare(c, "SELECT artist_id FROM artists WHERE service_id = ? AND streaming_id = ? AND source = 1");
            if (!s)
                return false;
            if (kind == ArtistType::file) {
                s->bindText(1, name);
            } else {
                bindOptional(*s, 1, service ? std::optional<int64_t>(static_cast<int64_t>(*service)) : std::nullopt);
                s->bindInt64(2, streamingId);
            }
            const int code = s->stepResult();
            if (code == Code::Row)
                found = s->columnInt64(0);
            else if (code != Code::Done)
                return false;
            s.release();
            type = ArtistType::library;
            if (found)
                return load(*found);
            artist_id.reset();
            setSortName(sortName);
            return saveTask();
        },
        0);
}

}  // namespace Corvelane::Data
