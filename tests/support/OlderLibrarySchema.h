// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The older edition's SQLite library: its tables, with exactly the columns the import reads,
// every table empty. Shared by the tests' fixtures and the benchmarks.

namespace Corvelane::Testing {

// One SQL script that creates the tables, run before any rows are inserted. No foreign keys are
// declared, so SQLite accepts rows in any order and ids that match nothing; fixtures must keep ids
// consistent themselves. Composite keys set what may repeat: playlists_tracks takes a track twice
// at different positions, while linked_files takes one file of each type per album. Inserts
// without a column list, as for artists and preferences, depend on the column order here. A new
// NOT NULL column without a default breaks inserts that omit it. Text between the delimiters
// reaches SQLite, so C++ comments cannot go there.
inline constexpr const char* kOlderSqliteLibrarySchema = R"(
CREATE TABLE preferences (name TEXT NOT NULL PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE images (image_id INTEGER NOT NULL PRIMARY KEY, data BLOB);
CREATE TABLE artists (artist_id INTEGER NOT NULL PRIMARY KEY, name TEXT NOT NULL, sort_name TEXT NOT NULL,
  sort_binary_name TEXT NOT NULL, is_performer BOOLEAN NOT NULL DEFAULT 0, is_composer BOOLEAN NOT NULL DEFAULT 0,
  is_ensemble BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE artists_favorites (artist_id INTEGER NOT NULL PRIMARY KEY, favorited_at DOUBLE NOT NULL);
CREATE TABLE albums (album_id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, sort_title TEXT NOT NULL,
  sort_binary_title TEXT NOT NULL, sort_binary_album_artists TEXT, is_album_artist_computed BOOLEAN NOT NULL DEFAULT 1,
  upc TEXT, rating INTEGER, itunes_rating INTEGER, is_rating_computed BOOLEAN NOT NULL DEFAULT 0, replaygain DOUBLE,
  replaygain_peak DOUBLE, loudness_dynamic_range DOUBLE, dynamic_range_dr INTEGER, mqa INTEGER NOT NULL DEFAULT 0,
  frontcover_image_id INTEGER, leaflet_bookmark BLOB, parent_dev_uuid TEXT NOT NULL, parent_folder TEXT NOT NULL,
  is_album_computed BOOLEAN NOT NULL DEFAULT 0, composer_id INTEGER, is_image_computed BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE albums_favorites (album_id INTEGER NOT NULL PRIMARY KEY, favorited_at DOUBLE NOT NULL);
CREATE TABLE albums_artists (album_id INTEGER NOT NULL, artist_id INTEGER NOT NULL, PRIMARY KEY(album_id, artist_id));
CREATE TABLE playlists (playlist_id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, type INTEGER NOT NULL DEFAULT 0,
  viewtype INTEGER NOT NULL DEFAULT 0, view_scroll_position INTEGER NOT NULL DEFAULT 0, predicate BLOB,
  filter_browser BLOB, is_browser_expanded BOOLEAN NOT NULL DEFAULT 0, parent_id INTEGER);
CREATE TABLE tracks (track_id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, sort_title TEXT NOT NULL,
  sort_binary_title TEXT NOT NULL, sort_binary_artists TEXT, album_id INTEGER, sort_binary_album TEXT,
  sort_binary_album_artists TEXT, genre TEXT, composer_id INTEGER, sort_binary_composer TEXT, grouping TEXT,
  soloist_id INTEGER, conductor_id INTEGER, ensemble_id INTEGER, instrument TEXT, period TEXT, style TEXT, isrc TEXT,
  rating INTEGER, itunes_rating INTEGER, is_rating_computed BOOLEAN NOT NULL DEFAULT 0,
  start_frame INTEGER NOT NULL DEFAULT 0, last_frame INTEGER NOT NULL, length_frames INTEGER NOT NULL,
  total_time_seconds DOUBLE NOT NULL, track_number INTEGER, track_count INTEGER, disc_number INTEGER,
  disc_count INTEGER, comment TEXT, release_date DOUBLE, year INTEGER, added_date DOUBLE NOT NULL,
  modified_date DOUBLE NOT NULL, bitrate INTEGER NOT NULL, sample_rate INTEGER NOT NULL, bitdepth INTEGER NOT NULL,
  audio_channels INTEGER NOT NULL DEFAULT 2, mqa INTEGER NOT NULL DEFAULT 0, bpm INTEGER,
  play_count INTEGER NOT NULL DEFAULT 0, last_played_date DOUBLE, skip_count INTEGER NOT NULL DEFAULT 0,
  last_skip_date DOUBLE, replaygain DOUBLE, replaygain_peak DOUBLE, loudness_dynamic_range DOUBLE,
  dynamic_range_dr INTEGER, itunes_persistent_id INTEGER, location_bookmark BLOB, location_dev_uuid TEXT NOT NULL,
  location_rel_path TEXT NOT NULL, location_type INTEGER NOT NULL DEFAULT 0, file_type TEXT NOT NULL,
  cue_sheet_bookmark BLOB);
CREATE TABLE tracks_favorites (track_id INTEGER NOT NULL PRIMARY KEY, favorited_at DOUBLE NOT NULL);
CREATE TABLE tracks_artists (track_id INTEGER NOT NULL, artist_id INTEGER NOT NULL, PRIMARY KEY(track_id, artist_id));
CREATE TABLE playlists_tracks (playlist_id INTEGER NOT NULL, position INTEGER NOT NULL, track_id INTEGER NOT NULL,
  PRIMARY KEY(playlist_id, position));
CREATE TABLE trashed_tracks (track_id INTEGER NOT NULL PRIMARY KEY, title TEXT NOT NULL, album_title TEXT,
  artists_names TEXT, composer_name TEXT, genre TEXT, grouping TEXT, sample_rate INTEGER NOT NULL,
  bitdepth INTEGER NOT NULL, total_time_seconds DOUBLE NOT NULL, disc_number INTEGER, track_number INTEGER,
  itunes_persistent_id INTEGER, location_bookmark BLOB, location_dev_uuid TEXT NOT NULL,
  location_rel_path TEXT NOT NULL, location_type INTEGER NOT NULL DEFAULT 0, file_type TEXT NOT NULL,
  cue_sheet_bookmark BLOB);
CREATE TABLE watched_folders (device_uuid TEXT NOT NULL, device_path TEXT NOT NULL, mount_point TEXT NOT NULL,
  relative_path TEXT NOT NULL, last_event_id INTEGER NOT NULL DEFAULT 0, last_sync DOUBLE, location_bookmark BLOB,
  mount_point_bookmark BLOB, UNIQUE(device_uuid, relative_path));
CREATE TABLE linked_files (album_id INTEGER NOT NULL, filename TEXT NOT NULL, type INTEGER NOT NULL,
  modified_date DOUBLE NOT NULL, PRIMARY KEY(album_id, type));
)";

}  // namespace Corvelane::Testing
