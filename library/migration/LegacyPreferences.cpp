// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/LegacyPreferences.h"
#include "library/migration/SortDescriptorKeys.h"

#include "foundation/log/Log.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/migration/KeyedArchive.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/TrackSql.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

namespace Corvelane::Data {

namespace {

using PlistKind = PlistValue::Kind;

// A number as the older settings archived one: a plain integer, real or boolean.
bool isLegacyNumber(const PlistValue& v)
{
    return v.is(PlistKind::integer) || v.is(PlistKind::real) || v.is(PlistKind::boolean);
}

std::int64_t legacyInteger(const PlistValue& v)
{
    if (v.is(PlistKind::boolean)) return v.boolean ? 1 : 0;
    if (v.is(PlistKind::real)) return std::isfinite(v.real) ? static_cast<std::int64_t>(v.real) : 0;
    return v.integer;
}

// Every integer the V3 edition stored is read as a 32-bit one.
std::int32_t legacyInt32(const PlistValue& v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(legacyInteger(v)));
}

double legacyDouble(const PlistValue& v)
{
    return v.is(PlistKind::real) ? v.real : static_cast<double>(legacyInteger(v));
}

bool legacyFlag(const PlistValue& v)
{
    return v.is(PlistKind::real) ? v.real != 0 : legacyInteger(v) != 0;
}

std::string legacyFlagText(bool on)
{
    return on ? "1" : "0";
}

void appendLegacyJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// The shortest text that reads back as the same double, always with a decimal point.
std::string legacyJsonDouble(double value)
{
    if (!std::isfinite(value)) return "0.0";
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    std::string written(text, error == std::errc() ? end : text);
    if (written.find_first_of(".eE") == std::string::npos) written += ".0";
    return written;
}

// One older key: the kind it must hold and what it becomes.
struct LegacyPreferenceRow {
    const char* olderKey;
    PlistKind kind;  // integer stands for any number
    std::function<void(const PlistValue&, LibraryPreferences&, LibraryDatabase&)> write;
};

bool legacyOfKind(const PlistValue& value, PlistKind kind)
{
    return kind == PlistKind::integer ? isLegacyNumber(value) : value.is(kind);
}

std::vector<Controller::PlaylistRef> expandedRowsOf(const PlistValue& rows, LibraryDatabase& database)
{
    static constexpr std::string_view kPrefix = "localdb://source/3/";
    std::vector<Controller::PlaylistRef> refs;
    for (const auto& member : rows.items) {
        if (!member.is(PlistKind::string) || !std::string_view(member.bytes).starts_with(kPrefix)) continue;
        const std::string title = member.bytes.substr(kPrefix.size());
        // The first playlist of that title among the plain, smart and folder kinds must be
        // a folder.
        const auto folder = database.runSync([&]() -> std::optional<std::int64_t> {
            auto s = TrackSql::prepare(database.connection(),
                                       "SELECT playlist_id, type FROM playlists WHERE title IS ?");
            if (!s) return std::nullopt;
            s->bindText(1, title);
            while (s->stepResult() == TrackSql::Code::Row) {
                const std::int64_t type = s->columnInt64(1);
                if (type < 0 || type > 2) continue;
                if (type != 2) return std::nullopt;
                return s->columnInt64(0);
            }
            return std::nullopt;
        });
        if (folder) {
            Controller::PlaylistRef ref;
            ref.localId = *folder;
            refs.push_back(ref);
        }
    }
    return refs;
}

void writeFavoriteTrackSort(const PlistValue& value, LibraryPreferences& preferences, LibraryDatabase& database)
{
    if (value.items.empty()) return;
    const auto list = convertLegacySortDescriptors(value);
    if (list.empty()) return;
    const TrackSortDescriptor& first = list.front();
    const char* criteria = first.key == 0 ? "3" : first.key == 1 ? "2" : first.key == 2 ? "1" : first.key == 5 ? "4" : nullptr;
    if (criteria) {
        preferences.setValue("LocalFavoriteTracksSortCriteria", criteria);
        preferences.setValue("LocalFavoriteTracksSortAscending", legacyFlagText(first.ascending));
        return;
    }
    preferences.setValue("LocalFavoriteTracksSortCriteria", "0");
    if (const auto ascending = readArchivedPreference(database, "LocalFavoriteTracksFavoritedAscending");
        ascending && isLegacyNumber(*ascending))
        preferences.setValue("LocalFavoriteTracksSortAscending", legacyFlagText(legacyFlag(*ascending)));
}

// A password moves to the credential store; its older row of the table (when it came from
// one) goes only once the store holds it.
void carryPassword(const PlistValue& value, LibraryPreferences& preferences, LibraryDatabase& database,
                   Streaming::Service service, const char* olderKey)
{
    preferences.setStreamingPassword(service, value.bytes);
    if (!olderKey) return;
    if (preferences.getStreamingPassword(service) != value.bytes) {
        logMessage(std::string("Older preference ") + olderKey + ": the credential store did not take the password; "
                   "the older row stays",
                   Util::LogWarning);
        return;
    }
    database.runSync([&] {
        if (auto s = TrackSql::prepare(database.connection(), "DELETE FROM preferences WHERE name = ?")) {
            s->bindText(1, olderKey);
            s->stepResult();
        }
        return true;
    });
}

const std::vector<LegacyPreferenceRow>& legacyPreferenceRows()
{
    using P = LibraryPreferences;
    using D = LibraryDatabase;
    const auto flagTo = [](const char* key) {
        return [key](const PlistValue& v, P& p, D&) { p.setValue(key, legacyFlagText(legacyFlag(v))); };
    };
    const auto columnsTo = [](const char* key) {
        return [key](const PlistValue& v, P& p, D&) { p.setValue(key, convertLegacyColumnLayout(v)); };
    };
    const auto albumsTracks = [](Streaming::Service service) {
        return [service](const PlistValue& v, P& p, D&) {
            p.setTrackListColumnsStreamingAlbumsTracks(service, convertLegacyColumnLayout(v));
        };
    };
    const auto username = [](Streaming::Service service) {
        return [service](const PlistValue& v, P& p, D&) { p.setStreamingUsername(service, v.bytes); };
    };
    static const std::vector<LegacyPreferenceRow> rows = {
        {"LibraryLastiTunesSynchronization", PlistKind::date,
         [](const PlistValue& v, P& p, D&) {
             const double since1970 = v.real + kPlistDateEpoch;
             if (std::isfinite(since1970))
                 p.setValue("LibraryLastiTunesSynchronization", std::to_string(static_cast<std::int64_t>(since1970)));
         }},
        {"LibrarySyncNasFoldersAtStartup", PlistKind::integer, flagTo("LibrarySyncFoldersAtStartup")},
        {"LibraryTrackListSortDescriptors", PlistKind::array,
         [](const PlistValue& v, P& p, D&) { p.setLibraryTrackListSortDescriptors(convertLegacySortDescriptors(v)); }},
        {"LibraryTrackListSortManualPlaylists", PlistKind::integer, flagTo("LibraryTrackListSortManualPlaylists")},
        {"TrackListColumnsLocalTrackList", PlistKind::dictionary, columnsTo("TrackListColumnsLocalTrackList")},
        {"TrackListColumnsStreamingTrackList", PlistKind::dictionary,
         [](const PlistValue& v, P& p, D&) {
             const std::string columns = convertLegacyColumnLayout(v);
             for (Streaming::Service service : {Streaming::Service::Qobuz, Streaming::Service::TIDAL, Streaming::Service::HRA})
                 p.setTrackListColumnsStreamingTrackList(service, columns);
         }},
        {"TrackListColumnsLocalAlbumsTracks", PlistKind::dictionary, columnsTo("TrackListColumnsLocalAlbumsTracks")},
        {"TrackListColumnsStreamingAlbumsTracksQobuz", PlistKind::dictionary, albumsTracks(Streaming::Service::Qobuz)},
        {"TrackListColumnsStreamingAlbumsTracksTidal", PlistKind::dictionary, albumsTracks(Streaming::Service::TIDAL)},
        {"TrackListColumnsStreamingAlbumsTracksHRA", PlistKind::dictionary, albumsTracks(Streaming::Service::HRA)},
        {"LibraryAlbumCollectionSortDescriptors", PlistKind::array,
         [](const PlistValue& v, P& p, D&) {
             p.setLibraryAlbumCollectionSortDescriptors(convertLegacySortDescriptors(v));
         }},
        {"LibraryAlbumCollectionIsGrouping", PlistKind::integer, flagTo("LibraryAlbumCollectionIsGrouping")},
        {"LibraryAlbumCollectionSubtitleType", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) {
             p.setValue("LibraryAlbumCollectionSubtitleType", legacyInt32(v) == 1 ? "1" : "0");
         }},
        {"AlbumCollectionViewCellSize", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) { p.setAlbumCollectionViewCellSize(legacyDouble(v)); }},
        {"AlbumBookletDisplayMode", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) { p.setAlbumBookletDisplayMode(legacyInt32(v)); }},
        {"LibraryAlbumCollectionCollapsedGroups", PlistKind::array,
         [](const PlistValue& v, P& p, D&) {
             std::vector<std::string> groups;
             for (const auto& member : v.items)
                 if (member.is(PlistKind::string)) groups.push_back(member.bytes);
             p.setLibraryAlbumCollectionCollapsedGroups(groups);
         }},
        {"LibrarySavedSourceListExpandedRows", PlistKind::array,
         [](const PlistValue& v, P& p, D& d) { p.setLibrarySavedSourceListExpandedRows(expandedRowsOf(v, d)); }},
        {"ItunesPlaylistViewAsAlbums", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) { p.setValue("ItunesPlaylistViewType", legacyFlag(v) ? "2" : "1"); }},
        {"LibrariesPanelWidth", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) { p.setSourcesPanelWidth(legacyDouble(v)); }},
        {"MetadataIsPanelOpen", PlistKind::integer, flagTo("MetadataIsPanelOpen")},
        {"LocalFavoriteAlbumsSortCriteria", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) {
             const std::int32_t older = legacyInt32(v);
             if (older >= 0 && older <= 3)
                 p.setValue("LocalFavoriteAlbumsSortCriteria", older == 3 ? "4" : std::to_string(older));
         }},
        {"LocalFavoriteAlbumsSortAscending", PlistKind::integer, flagTo("LocalFavoriteAlbumsSortAscending")},
        {"LocalFavoriteArtistsSortCriteria", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) {
             const std::int32_t older = legacyInt32(v);
             if (older == 0 || older == 1) p.setValue("LocalFavoriteArtistsSortCriteria", std::to_string(older));
         }},
        {"LocalFavoriteArtistsSortAscending", PlistKind::integer, flagTo("LocalFavoriteArtistsSortAscending")},
        {"LocalFavoriteTracksSortDescriptors", PlistKind::array, writeFavoriteTrackSort},
        {"StreamingQobuzStreamingQuality", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) { p.setStreamingQuality(Streaming::Service::Qobuz, legacyInt32(v)); }},
        {"StreamingQobuzFeaturedGenre", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) { p.setStreamingFeaturedCategoryFor(std::to_string(legacyInt32(v))); }},
        {"StreamingQobuzFavoritesType", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) {
             p.setStreamingFavoritesViewType(static_cast<std::uint32_t>(legacyViewType(legacyInt32(v))));
         }},
        {"StreamingQobuzPurchasesType", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) {
             p.setStreamingFavoritesViewType(static_cast<std::uint32_t>(legacyViewType(legacyInt32(v))));
         }},
        {"StreamingPlaylistTypeForQobuz", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) {
             p.setStreamingPlaylistViewType(Streaming::Service::Qobuz, legacyViewType(legacyInt32(v)));
         }},
        {"StreamingPlaylistTypeForTidal", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) {
             p.setStreamingPlaylistViewType(Streaming::Service::TIDAL, legacyViewType(legacyInt32(v)));
         }},
        {"StreamingFavoriteAlbumsSortCriteriaTidal", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) {
             const std::int32_t older = legacyInt32(v);
             if (older >= 0 && older <= 3) p.setStreamingFavoriteAlbumsSortCriteria(older);
         }},
        {"StreamingFavoriteAlbumsSortAscendingTidal", PlistKind::integer, flagTo("LocalFavoriteAlbumsSortAscendingtidal")},
        {"StreamingUsernameQobuz", PlistKind::string, username(Streaming::Service::Qobuz)},
        {"StreamingUsernameTIDAL", PlistKind::string, username(Streaming::Service::TIDAL)},
        {"StreamingUsernameHighResAudio", PlistKind::string, username(Streaming::Service::HRA)},
        {"StreamingPasswordQobuz", PlistKind::string,
         [](const PlistValue& v, P& p, D& d) { carryPassword(v, p, d, Streaming::Service::Qobuz, "StreamingPasswordQobuz"); }},
        {"StreamingPasswordTIDAL", PlistKind::string,
         [](const PlistValue&, P&, D&) {
             // The older edition scrambled it with a key of its own that this edition does not
             // have: the user signs in to TIDAL again.
             logMessage("Older preference StreamingPasswordTIDAL: the older TIDAL password cannot be read here; "
                        "sign in to TIDAL again",
                        Util::LogInfo);
         }},
        {"StreamingPasswordHighResAudio", PlistKind::string,
         [](const PlistValue& v, P& p, D& d) {
             carryPassword(v, p, d, Streaming::Service::HRA, "StreamingPasswordHighResAudio");
         }},
        {"StreamingTidalStreamingQuality", PlistKind::integer,
         [](const PlistValue& v, P& p, D&) { p.setStreamingQuality(Streaming::Service::TIDAL, legacyInt32(v)); }},
        {"StreamingTrackListSortDescriptors", PlistKind::array,
         [](const PlistValue& v, P& p, D&) {
             p.setStreamingTrackListSortDescriptors(convertLegacySortDescriptors(v));
         }},
    };
    return rows;
}

// The service a prefix key ends with: the display names, and "HighResAudio" for HRA.
std::optional<Streaming::Service> legacyServiceSuffix(std::string_view rest)
{
    if (rest == "Qobuz") return Streaming::Service::Qobuz;
    if (rest == "HRA-Streaming" || rest == "HighResAudio") return Streaming::Service::HRA;
    if (rest == "TIDAL") return Streaming::Service::TIDAL;
    return std::nullopt;
}

// The form-1 value written for one older key; false when the key is not one it carries.
bool writeCoreDataPreference(const std::string& name, const PlistValue& v, LibraryPreferences& p,
                             LibraryDatabase& d, const LegacyObjectMaps& maps)
{
    using PK = PlistKind;
    const auto needs = [&](PK kind) {
        if (legacyOfKind(v, kind)) return true;
        logMessage("Older preference " + name + " not taken over: not the kind of value it holds", Util::LogWarning);
        return false;
    };
    const auto flagTo = [&](const char* key) {
        if (needs(PK::integer)) p.setValue(key, legacyFlagText(legacyFlag(v)));
    };
    const auto columnsOf = [&]() -> std::string {
        if (!needs(PK::dictionary)) return {};
        const std::string columns = convertLegacyColumnLayout(v);
        return columns == "[]" ? std::string() : columns;
    };
    if (name == "LibraryFirstiTunesSynchronization") {
        if (needs(PK::integer) && !legacyFlag(v)) {
            const std::int64_t when = maps.latestTrackModification.value_or(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
            p.setValue("LibraryLastiTunesSynchronization", std::to_string(when));
        }
    } else if (name == "LibraryTrackListSortManualPlaylists" || name == "LibraryAlbumCollectionIsGrouping" ||
               name == "MetadataIsPanelOpen") {
        flagTo(name.c_str());
    } else if (name == "TableColumnsLibraryTracksList" || name == "TableColumnsAlbumsTracks") {
        if (const auto columns = columnsOf(); !columns.empty())
            p.setValue(name == "TableColumnsLibraryTracksList" ? "TrackListColumnsLocalTrackList"
                                                               : "TrackListColumnsLocalAlbumsTracks",
                       columns);
    } else if (name == "StreamingTracks" || name == "StreamingAlbumTracks") {
        if (const auto columns = columnsOf(); !columns.empty())
            for (auto service : {Streaming::Service::Qobuz, Streaming::Service::TIDAL, Streaming::Service::HRA}) {
                if (name == "StreamingTracks")
                    p.setTrackListColumnsStreamingTrackList(service, columns);
                else
                    p.setTrackListColumnsStreamingAlbumsTracks(service, columns);
            }
    } else if (name == "LibraryTrackListSortDescriptors" || name == "StreamingTrackListSortDescriptors" ||
               name == "LibraryAlbumCollectionSortDescriptors") {
        // Sort descriptors of this form name the older object model's properties, which no
        // table here maps to the current sort keys: the sort order starts from its default.
        logMessage("Older preference " + name + " not taken over: its sort keys are not known here", Util::LogInfo);
    } else if (name == "LibraryAlbumCollectionSubtitleType") {
        if (needs(PK::integer)) p.setValue(name, legacyInt32(v) == 1 ? "1" : "0");
    } else if (name == "LibraryAlbumCollectionCollapsedGroups") {
        if (!needs(PK::array)) return true;
        std::vector<std::string> groups;
        for (const auto& member : v.items)
            if (member.is(PK::string)) groups.push_back(member.bytes);
        p.setLibraryAlbumCollectionCollapsedGroups(groups);
    } else if (name == "LibrarySavedSourceListExpandedRows") {
        if (!needs(PK::array)) return true;
        std::vector<Controller::PlaylistRef> rows;
        for (const auto& member : v.items) {
            if (!member.is(PK::string)) continue;
            if (const auto found = maps.playlists.find(member.bytes); found != maps.playlists.end()) {
                Controller::PlaylistRef ref;
                ref.localId = found->second;
                rows.push_back(ref);
            }
        }
        p.setLibrarySavedSourceListExpandedRows(rows);
    } else if (name == "LibraryFavoritesAlbums") {
        if (!needs(PK::array)) return true;
        for (const auto& member : v.items) {
            if (!member.is(PK::string)) continue;
            const auto found = maps.albums.find(member.bytes);
            if (found == maps.albums.end() || found->second.empty()) continue;
            Album album(&d);
            album.albumId = found->second.front();
            album.setFavorite(true);
        }
    } else if (name == "AlbumCollectionViewCellSize") {
        if (needs(PK::integer)) p.setAlbumCollectionViewCellSize(legacyDouble(v));
    } else if (name == "LibrariesPanelWidth") {
        if (needs(PK::integer)) p.setSourcesPanelWidth(legacyDouble(v));
    } else if (name == "AlbumBookletDisplayMode") {
        if (needs(PK::integer)) p.setAlbumBookletDisplayMode(legacyInt32(v));
    } else if (name == "StreamingQobuzStreamingQuality" || name == "StreamingTidalStreamingQuality") {
        if (needs(PK::integer))
            p.setStreamingQuality(name == "StreamingQobuzStreamingQuality" ? Streaming::Service::Qobuz
                                                                            : Streaming::Service::TIDAL,
                                  legacyInt32(v));
    } else if (name == "StreamingQobuzFeaturedGenre") {
        if (needs(PK::integer)) p.setStreamingFeaturedCategoryFor(std::to_string(legacyInt32(v)));
    } else if (name == "StreamingQobuzFavoritesType" || name == "StreamingQobuzPurchasesType") {
        if (needs(PK::integer))
            p.setStreamingFavoritesViewType(static_cast<std::uint32_t>(legacyViewType(legacyInteger(v))));
    } else if (name == "StreamingQobuzUsername" || name == "StreamingTidalUsername" ||
               name == "StreamingHighResAudioUsername") {
        if (needs(PK::string))
            p.setStreamingUsername(name == "StreamingQobuzUsername"   ? Streaming::Service::Qobuz
                                   : name == "StreamingTidalUsername" ? Streaming::Service::TIDAL
                                                                      : Streaming::Service::HRA,
                                   v.bytes);
    } else if (name == "StreamingQobuzPassHash" || name == "StreamingHighResAudioPassword") {
        if (needs(PK::string))
            carryPassword(v, p, d,
                          name == "StreamingQobuzPassHash" ? Streaming::Service::Qobuz : Streaming::Service::HRA,
                          nullptr);
    } else if (name == "StreamingTidalPassword") {
        logMessage("Older preference StreamingTidalPassword: the older TIDAL password cannot be read here; "
                   "sign in to TIDAL again",
                   Util::LogInfo);
    } else if (name == "StreamingFavoriteAlbumsSortCriteriaTidal") {
        if (!needs(PK::integer)) return true;
        const std::int64_t older = legacyInteger(v);
        p.setStreamingFavoriteAlbumsSortCriteria(older >= 1 && older <= 3 ? static_cast<std::int32_t>(older) : 0);
    } else if (name == "StreamingFavoriteAlbumsSortAscendingTidal") {
        flagTo("LocalFavoriteAlbumsSortAscendingtidal");
    } else if (name.starts_with("StreamingPlaylistTypeFor") || name.starts_with("StreamingFeaturedViewTypeFor")) {
        const bool playlist = name.starts_with("StreamingPlaylistTypeFor");
        const auto service = legacyServiceSuffix(std::string_view(name).substr(playlist ? 24 : 28));
        if (!service || !needs(PK::integer)) return true;
        if (playlist)
            p.setStreamingPlaylistViewType(*service, legacyViewType(legacyInteger(v)));
        else
            p.setStreamingFeaturedViewTypeFor(*service, legacyViewType(legacyInteger(v)));
    } else {
        return false;
    }
    return true;
}

}  // namespace

void migrateLegacyPreferences(LibraryDatabase& database,
                              const std::vector<std::pair<std::string, std::string>>& archived,
                              const LegacyObjectMaps& maps, std::shared_ptr<Platform::SecretStore> secrets)
{
    LibraryPreferences preferences(database, std::move(secrets));
    for (const auto& [name, bytes] : archived) {
        std::string error;
        const auto value = decodeKeyedArchive(bytes, error);
        if (!value) {
            logMessage("Older preference " + name + " not taken over: " + error, Util::LogWarning);
            continue;
        }
        writeCoreDataPreference(name, *value, preferences, database, maps);
    }
}

std::string convertLegacyColumnLayout(const PlistValue& layout)
{
    const PlistValue* order = layout.member("Order");
    const PlistValue* width = layout.member("Width");
    if (!order || !width || !order->is(PlistKind::array) || !width->is(PlistKind::array) ||
        order->items.size() != width->items.size())
        return {};
    std::string json = "[";
    for (std::size_t i = 0; i < order->items.size(); ++i) {
        const PlistValue& id = order->items[i];
        const PlistValue& w = width->items[i];
        if (!id.is(PlistKind::string) || !(w.is(PlistKind::integer) || w.is(PlistKind::real))) continue;
        if (json.size() > 1) json += ',';
        json += "{\"id\":";
        appendLegacyJsonString(json, id.bytes);
        json += ",\"visible\":true,\"width\":" + legacyJsonDouble(legacyDouble(w)) + "}";
    }
    return json + "]";
}

std::vector<TrackSortDescriptor> convertLegacySortDescriptors(const PlistValue& array)
{
    std::vector<TrackSortDescriptor> list;
    if (!array.is(PlistKind::array)) return list;
    for (const auto& member : array.items) {
        const PlistValue* key = member.member("Key");
        const PlistValue* ascending = member.member("Asc");
        if (!key || !key->is(PlistKind::string)) continue;
        // Both forms of key the older editions stored (property and column names).
        if (const auto descriptor =
                toTrackSortDesc(key->bytes, ascending && isLegacyNumber(*ascending) ? legacyFlag(*ascending) : false))
            list.push_back(*descriptor);
    }
    return list;
}

std::int32_t legacyViewType(std::int64_t older)
{
    return older == 1 ? 1 : older == 3 ? 4 : 2;
}

std::optional<PlistValue> readArchivedPreference(LibraryDatabase& database, const std::string& name)
{
    const auto stored = database.runSync([&]() -> std::optional<std::string> {
        auto s = TrackSql::prepare(database.connection(), "SELECT value FROM preferences WHERE name = ?");
        if (!s) return std::nullopt;
        s->bindText(1, name);
        if (s->stepResult() != TrackSql::Code::Row || s->columnIsNull(0)) return std::nullopt;
        return s->columnBlob(0);
    });
    if (!stored) return std::nullopt;
    std::string error;
    auto decoded = decodeKeyedArchive(*stored, error);
    if (!decoded)
        logMessage("Older preference " + name + " not taken over, it stays as it was: " + error, Util::LogWarning);
    return decoded;
}

void migrateLegacyPreferences(LibraryDatabase& database, std::shared_ptr<Platform::SecretStore> secrets)
{
    LibraryPreferences preferences(database, std::move(secrets));
    for (const auto& row : legacyPreferenceRows()) {
        const auto value = readArchivedPreference(database, row.olderKey);
        if (!value) continue;
        if (!legacyOfKind(*value, row.kind)) {
            logMessage(std::string("Older preference ") + row.olderKey + " not taken over: not the kind of value it holds",
                       Util::LogWarning);
            continue;
        }
        row.write(*value, preferences, database);
    }
}

}  // namespace Corvelane::Data
