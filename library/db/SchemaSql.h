// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The statements that make the library file's tables, full-text tables, indexes and
// triggers (private to library/db). The texts are the file format: `sqlite3 FILE .schema`
// shows them as written here.

#include <array>
#include <string_view>

namespace Corvelane::Data::SchemaSql {

inline constexpr std::string_view createPreferences =
    "CREATE TABLE PREFERENCES (name TEXT NOT NULL PRIMARY KEY, value BLOB NOT NULL)";

inline constexpr std::string_view createImages =
    "CREATE TABLE IMAGES (image_id INTEGER NOT NULL PRIMARY KEY, data BLOB, service_id INTEGER, "
    "service_image_id TEXT, isDataUrl BOOLEAN DEFAULT FALSE)";

inline constexpr std::string_view createAlbums =
    "CREATE TABLE ALBUMS (album_id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, "
    "title_collated TEXT NOT NULL, mb_title TEXT, sort_title TEXT NOT NULL, sort_binary_title TEXT NOT NULL, "
    "sort_binary_album_artists TEXT, is_album_artist_computed BOOLEAN NOT NULL DEFAULT TRUE, mbid TEXT, "
    "upc TEXT, label TEXT, label_id TEXT, release_date DOUBLE, "
    "is_reldate_year_only BOOLEAN NOT NULL DEFAULT TRUE, rating INTEGER, itunes_rating INTEGER, "
    "is_rating_computed BOOLEAN NOT NULL DEFAULT FALSE, replaygain DOUBLE, replaygain_peak DOUBLE, "
    "loudness_dynamic_range DOUBLE, dynamic_range_dr INTEGER, mqa INTEGER NOT NULL DEFAULT 0, "
    "frontcover_image_id INTEGER REFERENCES images(image_id) ON DELETE SET NULL, abstract TEXT, "
    "leaflet_bookmark BLOB, parent_dev_or_strmid TEXT NOT NULL, parent_folder TEXT NOT NULL, "
    "is_album_computed BOOLEAN NOT NULL DEFAULT FALSE, "
    "composer_id INTEGER REFERENCES artists(artist_id) ON DELETE SET NULL, "
    "is_image_computed BOOLEAN NOT NULL DEFAULT FALSE, sample_rate INTEGER NOT NULL, "
    "bitdepth INTEGER NOT NULL, audio_channels INTEGER NOT NULL DEFAULT 2, service_id INTEGER, "
    "source INTEGER NOT NULL, favorite_date DOUBLE)";

inline constexpr std::string_view createArtists =
    "CREATE TABLE ARTISTS (artist_id INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL, "
    "name_collated TEXT NOT NULL, mb_name TEXT, sort_name TEXT NOT NULL, sort_binary_name TEXT NOT NULL, "
    "mbid TEXT, is_performer BOOLEAN NOT NULL DEFAULT FALSE, is_composer BOOLEAN NOT NULL DEFAULT FALSE, "
    "is_ensemble BOOLEAN NOT NULL DEFAULT FALSE, biography TEXT, "
    "image_id INTEGER REFERENCES images(image_id) ON DELETE SET NULL, streaming_id INTEGER, "
    "service_id INTEGER, source INTEGER NOT NULL, favorite_date DOUBLE, "
    "UNIQUE(name, service_id, streaming_id, source))";

inline constexpr std::string_view createAlbumsArtists =
    "CREATE TABLE ALBUMS_ARTISTS (album_id INTEGER NOT NULL REFERENCES albums ON DELETE CASCADE, "
    "artist_id INTEGER NOT NULL REFERENCES artists ON DELETE CASCADE, PRIMARY KEY(album_id, artist_id))";

inline constexpr std::string_view createPlaylists =
    "CREATE TABLE PLAYLISTS (playlist_id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, "
    "type INTEGER NOT NULL DEFAULT 0, description TEXT, "
    "image_id INTEGER REFERENCES images(image_id) ON DELETE SET NULL, viewtype INTEGER NOT NULL DEFAULT 0, "
    "view_scroll_position INTEGER NOT NULL DEFAULT 0, predicate BLOB, filter_browser BLOB, "
    "is_browser_expanded BOOLEAN NOT NULL DEFAULT FALSE, "
    "parent_id INTEGER REFERENCES playlists(playlist_id) ON DELETE SET NULL)";

inline constexpr std::string_view createTracks =
    "CREATE TABLE TRACKS (track_id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, "
    "title_collated TEXT NOT NULL, sort_title TEXT NOT NULL, sort_binary_title TEXT NOT NULL, "
    "sort_binary_artists TEXT, album_id INTEGER REFERENCES albums(album_id) ON DELETE SET NULL, "
    "sort_binary_album TEXT, sort_binary_album_artists TEXT, genre TEXT, genre_collated TEXT, "
    "composer_id INTEGER REFERENCES artists(artist_id) ON DELETE SET NULL, sort_binary_composer TEXT, "
    "grouping TEXT, grouping_collated TEXT, "
    "soloist_id INTEGER REFERENCES artists(artist_id) ON DELETE SET NULL, "
    "conductor_id INTEGER REFERENCES artists(artist_id) ON DELETE SET NULL, "
    "ensemble_id INTEGER REFERENCES artists(artist_id) ON DELETE SET NULL, instrument TEXT, "
    "instrument_collated TEXT, period TEXT, period_collated TEXT, style TEXT, style_collated TEXT, "
    "mbid TEXT, isrc TEXT, rating INTEGER, itunes_rating INTEGER, "
    "is_rating_computed BOOLEAN NOT NULL DEFAULT FALSE, start_frame INTEGER NOT NULL DEFAULT 0, "
    "last_frame INTEGER NOT NULL, length_frames INTEGER NOT NULL, total_time_seconds DOUBLE NOT NULL, "
    "track_number INTEGER, track_count INTEGER, disc_number INTEGER, disc_count INTEGER, comment TEXT, "
    "release_date DOUBLE, year INTEGER, added_date DOUBLE NOT NULL DEFAULT(julianday('now')), "
    "modified_date DOUBLE NOT NULL, bitrate INTEGER NOT NULL, sample_rate INTEGER NOT NULL, "
    "bitdepth INTEGER NOT NULL, audio_channels INTEGER NOT NULL DEFAULT 2, mqa INTEGER NOT NULL DEFAULT 0, "
    "bpm INTEGER, play_count INTEGER NOT NULL DEFAULT 0, last_played_date DOUBLE, "
    "skip_count INTEGER NOT NULL DEFAULT 0, last_skip_date DOUBLE, replaygain DOUBLE, "
    "replaygain_peak DOUBLE, loudness_dynamic_range DOUBLE, dynamic_range_dr INTEGER, "
    "itunes_persistent_id INTEGER, location_bookmark BLOB, location_dev_or_strmid TEXT NOT NULL, "
    "location_rel_path TEXT NOT NULL, parent_folder TEXT NOT NULL, location_type INTEGER NOT NULL DEFAULT 0, "
    "service_id INTEGER, source INTEGER NOT NULL, file_type TEXT NOT NULL, cue_sheet_bookmark BLOB, "
    "mbdata_loaded BOOLEAN NOT NULL DEFAULT FALSE, favorite_date DOUBLE, sort_binary_location BLOB, "
    "file_size INTEGER, file_change_time INTEGER, "
    "UNIQUE(service_id, location_dev_or_strmid, location_rel_path, source, start_frame))";

// The collation key of location_rel_path, which sorts by file location read instead of made
// for every row of every sorted read. Files made before it get the column at their next open.
inline constexpr std::string_view addLocationKey = "ALTER TABLE tracks ADD COLUMN sort_binary_location BLOB";

// What a row keeps of its file beside the modification time, so that a file put back with
// an older time, or rewritten with its time kept, is read again: its size in bytes and its
// change time (nanoseconds since 1970), which no copy or restore can set. NULL in rows
// stored before they were kept, and for the tracks of a cue sheet. Files made before them
// get the columns at their next open.
inline constexpr std::string_view addFileSize = "ALTER TABLE tracks ADD COLUMN file_size INTEGER";
inline constexpr std::string_view addFileChangeTime = "ALTER TABLE tracks ADD COLUMN file_change_time INTEGER";

inline constexpr std::string_view createTracksArtists =
    "CREATE TABLE TRACKS_ARTISTS (track_id INTEGER NOT NULL REFERENCES tracks ON DELETE CASCADE, "
    "artist_id INTEGER NOT NULL REFERENCES artists ON DELETE CASCADE, PRIMARY KEY(track_id, artist_id))";

inline constexpr std::string_view createPlaylistsTracks =
    "CREATE TABLE PLAYLISTS_TRACKS (playlist_id INTEGER NOT NULL REFERENCES playlists ON DELETE CASCADE, "
    "position INTEGER NOT NULL, track_id INTEGER NOT NULL REFERENCES tracks ON DELETE CASCADE, "
    "PRIMARY KEY(playlist_id, position))";

inline constexpr std::string_view createTrashedTracks =
    "CREATE TABLE TRASHED_TRACKS (track_id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, "
    "album_title TEXT, artists_names TEXT, composer_name TEXT, genre TEXT, grouping TEXT, "
    "sample_rate INTEGER NOT NULL, bitdepth INTEGER NOT NULL, total_time_seconds DOUBLE NOT NULL, "
    "disc_number INTEGER, track_number INTEGER, itunes_persistent_id INTEGER, location_bookmark BLOB, "
    "location_dev_uuid TEXT NOT NULL, location_rel_path TEXT NOT NULL, "
    "location_type INTEGER NOT NULL DEFAULT 0, file_type TEXT NOT NULL, cue_sheet_bookmark BLOB, "
    "UNIQUE(location_dev_uuid, location_rel_path, disc_number, track_number))";

inline constexpr std::string_view createWatchedFolders =
    "CREATE TABLE WATCHED_FOLDERS (device_uuid TEXT NOT NULL, device_path TEXT NOT NULL, "
    "mount_point TEXT NOT NULL, relative_path TEXT NOT NULL, last_event_id INTEGER NOT NULL DEFAULT 0, "
    "last_sync DOUBLE, location_bookmark BLOB, mount_point_bookmark BLOB, "
    "UNIQUE(device_uuid, relative_path))";

inline constexpr std::string_view createLinkedFiles =
    "CREATE TABLE linked_files (album_id INTEGER NOT NULL REFERENCES albums ON DELETE CASCADE, "
    "filename TEXT NOT NULL, type INTEGER NOT NULL, modified_date DOUBLE NOT NULL, "
    "PRIMARY KEY(album_id, type))";

inline constexpr std::string_view createUserAudioDevices =
    "CREATE TABLE USER_AUDIO_DEVICES (model_id TEXT NOT NULL PRIMARY KEY, device_type TEXT NOT NULL, "
    "manufacturer TEXT, model_name TEXT NOT NULL, local_last_modified_date DOUBLE NOT NULL, "
    "cloud_last_modified_date DOUBLE NOT NULL DEFAULT(0), settings TEXT)";

inline constexpr std::string_view createMfrAudioDevices =
    "CREATE TABLE MFR_AUDIO_DEVICES (model_id TEXT NOT NULL PRIMARY KEY, device_type TEXT NOT NULL, "
    "manufacturer TEXT NOT NULL, manufacturer_name_override TEXT, manufacturer_page_url TEXT, "
    "cloud_last_modified_date DOUBLE NOT NULL DEFAULT(0), "
    "local_added_date DOUBLE NOT NULL DEFAULT(julianday('now')), device_models TEXT NOT NULL, "
    "selected_model INTEGER, brand_image_url TEXT, cached_image BLOB)";

inline constexpr std::string_view createTracksFts =
    "CREATE VIRTUAL TABLE tracks_fts USING fts5(title, grouping, album, artists, composer, is_favorite UNINDEXED)";
inline constexpr std::string_view createArtistsFts =
    "CREATE VIRTUAL TABLE artists_fts USING fts5(name, is_performer UNINDEXED, is_composer UNINDEXED, "
    "is_ensemble UNINDEXED, is_favorite UNINDEXED)";
inline constexpr std::string_view createAlbumsFts =
    "CREATE VIRTUAL TABLE albums_fts USING fts5(title, artists, composer, is_favorite UNINDEXED)";
inline constexpr std::string_view createPlaylistsFts =
    "CREATE VIRTUAL TABLE playlists_fts USING fts5(title, type UNINDEXED)";

// In creation order.
inline constexpr std::array<std::string_view, 18> tables = {
    createPreferences, createImages,         createAlbums,       createArtists,        createAlbumsArtists,
    createPlaylists,   createTracks,         createTracksArtists, createPlaylistsTracks, createTrashedTracks,
    createWatchedFolders, createLinkedFiles, createUserAudioDevices, createMfrAudioDevices, createTracksFts,
    createArtistsFts,  createAlbumsFts,      createPlaylistsFts,
};

// The tracks whose location is not keyed yet (none but between a write with the triggers set
// aside and the sort-key pass): while there are any, the lists order on the spot. Nearly
// always empty, so kept through the import and made at any open that lacks it.
inline constexpr std::string_view unkeyedLocationsIndex =
    "CREATE INDEX IF NOT EXISTS tracks_location_unkeyed ON tracks (source) "
    "WHERE sort_binary_location IS NULL AND location_rel_path IS NOT NULL";

inline constexpr std::array<std::string_view, 29> indexes = {
    "CREATE INDEX albums_titles ON albums (sort_binary_title)",
    "CREATE INDEX albums_mbids ON albums (mbid)",
    "CREATE INDEX albums_artists_titles ON albums (sort_binary_album_artists, sort_binary_title)",
    "CREATE INDEX albums_location ON albums (parent_dev_or_strmid, parent_folder)",
    "CREATE INDEX albums_favorites ON albums (favorite_date)",
    "CREATE INDEX IF NOT EXISTS albums_images ON albums (frontcover_image_id)",
    "CREATE INDEX IF NOT EXISTS albums_composers ON albums (composer_id)",
    "CREATE INDEX reverse_albums_artists ON albums_artists (album_id, artist_id)",
    "CREATE INDEX artists_mbids ON artists (mbid)",
    "CREATE INDEX artists_favorites ON artists (favorite_date)",
    // The scan and the imports look an artist up by its name, as often as once a file.
    "CREATE INDEX IF NOT EXISTS artists_names ON artists (source, name COLLATE NOCASE)",
    "CREATE INDEX playlists_titles ON playlists (title)",
    "CREATE INDEX IF NOT EXISTS playlists_parent ON playlists (parent_id)",
    "CREATE INDEX tracks_albumtitle ON tracks (sort_binary_album, disc_number, track_number)",
    "CREATE INDEX tracks_albumartist ON tracks (sort_binary_album_artists, sort_binary_album, disc_number, "
    "track_number)",
    "CREATE INDEX tracks_album_idx ON tracks (album_id, disc_number, track_number)",
    "CREATE INDEX IF NOT EXISTS tracks_genre ON tracks (genre)",
    "CREATE INDEX tracks_itunes ON tracks (itunes_persistent_id)",
    "CREATE INDEX IF NOT EXISTS tracks_album ON tracks (album_id)",
    "CREATE INDEX IF NOT EXISTS tracks_composer ON tracks (composer_id)",
    "CREATE INDEX IF NOT EXISTS tracks_soloist ON tracks (soloist_id)",
    "CREATE INDEX IF NOT EXISTS tracks_conductor ON tracks (conductor_id)",
    "CREATE INDEX IF NOT EXISTS tracks_ensemble ON tracks (ensemble_id)",
    "CREATE INDEX tracks_favorites ON tracks (favorite_date)",
    "CREATE INDEX tracks_parent_folder ON tracks (location_dev_or_strmid, parent_folder)",
    "CREATE INDEX reverse_tracks_artists ON tracks_artists (track_id, artist_id)",
    // The library's own tracks with what the pages' headers add up (the count and seconds of
    // every track, its distinct albums): a read of a few bytes a track instead of each whole
    // row. Partial, so that no list's read of the library (whose order another index gives)
    // takes it for its `source = 0`.
    "CREATE INDEX IF NOT EXISTS tracks_library_totals ON tracks (album_id, total_time_seconds, source) WHERE source = 0",
    // The library's default order to its last term, with what its page reads of a track: the
    // page walks it instead of sorting every track. Partial for the same reason as the totals.
    "CREATE INDEX IF NOT EXISTS tracks_library_order ON tracks (sort_binary_album, disc_number, track_number, "
    "sort_binary_location, total_time_seconds, album_id, source) WHERE source = 0",
    unkeyedLocationsIndex,
};

inline constexpr std::array<std::string_view, 16> fullTextTriggers = {
    "CREATE TRIGGER tracks_fts_insert AFTER INSERT ON tracks WHEN new.source = 0 BEGIN "
    "INSERT INTO tracks_fts(rowid, title, grouping, album, artists, composer, is_favorite) "
    "VALUES (new.track_id, new.title, new.grouping, get_album_title(new.album_id), "
    "get_track_artists(new.track_id), get_artist_name(new.composer_id), new.favorite_date IS NOT NULL) ; END",
    "CREATE TRIGGER tracks_fts_update AFTER UPDATE ON tracks WHEN new.source = 0 BEGIN "
    "UPDATE tracks_fts SET title = new.title, grouping = new.grouping, album = get_album_title(new.album_id), "
    "artists = get_track_artists(new.track_id), composer = get_artist_name(new.composer_id), "
    "is_favorite = new.favorite_date IS NOT NULL WHERE rowid = new.track_id ; END",
    "CREATE TRIGGER tracks_fts_delete AFTER DELETE ON tracks BEGIN "
    "DELETE FROM tracks_fts WHERE rowid = old.track_id ; END",
    "CREATE TRIGGER tracks_artists_fts_insert AFTER INSERT ON tracks_artists BEGIN "
    "UPDATE tracks_fts SET artists = get_track_artists(new.track_id) WHERE rowid = new.track_id ; END",
    "CREATE TRIGGER tracks_artists_fts_delete AFTER DELETE ON tracks_artists BEGIN "
    "UPDATE tracks_fts SET artists = get_track_artists(old.track_id) WHERE rowid = old.track_id ; END",
    "CREATE TRIGGER artists_fts_insert AFTER INSERT ON artists WHEN new.source = 0 BEGIN "
    "INSERT INTO artists_fts(rowid, name, is_performer, is_composer, is_ensemble, is_favorite) "
    "VALUES (new.artist_id, new.name, new.is_performer, new.is_composer, new.is_ensemble, "
    "new.favorite_date IS NOT NULL) ; END",
    "CREATE TRIGGER artists_fts_update AFTER UPDATE ON artists WHEN new.source = 0 BEGIN "
    "UPDATE artists_fts SET name = new.name, is_performer = new.is_performer, is_composer = new.is_composer, "
    "is_ensemble = new.is_ensemble, is_favorite = new.favorite_date IS NOT NULL "
    "WHERE rowid = new.artist_id ; END",
    "CREATE TRIGGER artists_fts_delete AFTER DELETE ON artists BEGIN "
    "DELETE FROM artists_fts WHERE rowid = old.artist_id ; END",
    "CREATE TRIGGER albums_fts_insert AFTER INSERT ON albums WHEN new.source = 0 BEGIN "
    "INSERT INTO albums_fts(rowid, title, artists, composer, is_favorite) "
    "VALUES (new.album_id, new.title, get_album_artists(new.album_id), get_artist_name(new.composer_id), "
    "new.favorite_date IS NOT NULL) ; END",
    "CREATE TRIGGER albums_fts_update AFTER UPDATE ON albums WHEN new.source = 0 BEGIN "
    "UPDATE albums_fts SET title = new.title, artists = get_album_artists(new.album_id), "
    "composer = get_artist_name(new.composer_id), is_favorite = new.favorite_date IS NOT NULL "
    "WHERE rowid = new.album_id ; END",
    "CREATE TRIGGER albums_fts_delete AFTER DELETE ON albums BEGIN "
    "DELETE FROM albums_fts WHERE rowid = old.album_id ; END",
    "CREATE TRIGGER albums_artists_fts_insert AFTER INSERT ON albums_artists BEGIN "
    "UPDATE albums_fts SET artists = get_album_artists(new.album_id) WHERE rowid = new.album_id ; END",
    "CREATE TRIGGER albums_artists_fts_delete AFTER DELETE ON albums_artists BEGIN "
    "UPDATE albums_fts SET artists = get_album_artists(old.album_id) WHERE rowid = old.album_id ; END",
    "CREATE TRIGGER playlists_fts_insert AFTER INSERT ON playlists BEGIN "
    "INSERT INTO playlists_fts(rowid, title, type) VALUES (new.playlist_id, new.title, new.type) ; END",
    "CREATE TRIGGER playlists_fts_update AFTER UPDATE ON playlists BEGIN "
    "UPDATE playlists_fts SET title = new.title, type = new.type WHERE rowid = new.playlist_id ; END",
    "CREATE TRIGGER playlists_fts_delete AFTER DELETE ON playlists BEGIN "
    "DELETE FROM playlists_fts WHERE rowid = old.playlist_id ; END",
};

inline constexpr std::string_view albumTitleToTrack =
    "CREATE TRIGGER album_title_to_track AFTER UPDATE OF sort_binary_title ON albums "
    "BEGIN UPDATE tracks SET sort_binary_album = new.sort_binary_title WHERE album_id = new.album_id ; END";
inline constexpr std::string_view albumArtistsToTrack =
    "CREATE TRIGGER album_artists_to_track AFTER UPDATE OF sort_binary_album_artists ON albums "
    "BEGIN UPDATE tracks SET sort_binary_album_artists = new.sort_binary_album_artists "
    "WHERE album_id = new.album_id ; END";
inline constexpr std::string_view albumDeleteToTrack =
    "CREATE TRIGGER album_delete_to_track BEFORE DELETE ON albums "
    "BEGIN UPDATE tracks SET sort_binary_album = NULL, sort_binary_album_artists = NULL "
    "WHERE album_id = old.album_id ; END";
inline constexpr std::string_view artistUpdate =
    "CREATE TRIGGER artist_update AFTER UPDATE OF sort_binary_name ON artists "
    "BEGIN UPDATE tracks SET sort_binary_composer = new.sort_binary_name WHERE composer_id = new.artist_id ; "
    "UPDATE tracks SET sort_binary_artists = track_sort_binary_artists(track_id) "
    "WHERE EXISTS(SELECT * FROM tracks_artists WHERE tracks_artists.track_id = tracks.track_id AND "
    "tracks_artists.artist_id = new.artist_id); "
    "UPDATE albums SET sort_binary_album_artists = album_sort_binary_artists(album_id) "
    "WHERE EXISTS (SELECT * FROM albums_artists WHERE albums_artists.album_id = albums.album_id AND "
    "albums_artists.artist_id = new.artist_id) ; "
    "UPDATE albums_fts SET composer = new.name WHERE EXISTS (SELECT * FROM albums WHERE "
    "albums.album_id = albums_fts.rowid AND albums.composer_id = new.artist_id) ; END";
inline constexpr std::string_view artistDelete =
    "CREATE TRIGGER artist_delete BEFORE DELETE ON artists "
    "BEGIN UPDATE tracks SET sort_binary_composer = NULL WHERE composer_id = old.artist_id ; "
    "UPDATE tracks SET sort_binary_artists = track_sort_binary_artists_except(track_id, old.artist_id) "
    "WHERE EXISTS (SELECT * FROM tracks_artists WHERE tracks_artists.track_id = tracks.track_id AND "
    "tracks_artists.artist_id = old.artist_id) ; "
    "UPDATE albums SET sort_binary_album_artists = album_sort_binary_artists_except(album_id, old.artist_id) "
    "WHERE EXISTS (SELECT * FROM albums_artists WHERE albums_artists.album_id = albums.album_id AND "
    "albums_artists.artist_id = old.artist_id) ; END";
// Present only while the recomputation rewrites the artists' keys. It reaches the albums
// through their composer index: a scan of every full-text album per artist would cost
// artists x albums, minutes on a large library, for the same rows.
inline constexpr std::string_view artistFtsUpdate =
    "CREATE TRIGGER artist_fts_update AFTER UPDATE OF sort_binary_name ON artists "
    "BEGIN UPDATE albums_fts SET composer = new.name WHERE rowid IN (SELECT album_id FROM albums WHERE "
    "composer_id = new.artist_id) ; END";

// The location key again when a row's location changes and its writer left the key as it
// was (the save writes both). A row written without a key (by an older edition's takeover,
// or with the triggers set aside) holds none: readers make it on the spot, and the sort-key
// pass stores it.
inline constexpr std::string_view locationKeyOnMove =
    "CREATE TRIGGER IF NOT EXISTS track_location_key_update AFTER UPDATE OF location_rel_path ON tracks "
    "WHEN new.location_rel_path IS NOT old.location_rel_path AND new.sort_binary_location IS old.sort_binary_location "
    "BEGIN UPDATE tracks SET sort_binary_location = collated_string(new.location_rel_path) "
    "WHERE track_id = new.track_id ; END";

inline constexpr std::array<std::string_view, 6> sortKeyTriggers = {
    albumTitleToTrack, albumArtistsToTrack, albumDeleteToTrack, artistUpdate, artistDelete, locationKeyOnMove,
};

}  // namespace Corvelane::Data::SchemaSql
