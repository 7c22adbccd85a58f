// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/preferences/PreferenceKeys.h"

namespace Corvelane::Data {

// Builds the table of built-in preference texts and the per-service keys it contains. A lambda
// fills the table on the first call, and later calls return that same map. The on/off keys go in
// first, then the families repeated for each service, then the values with a text of their own.
// Assignments simply overwrite, so a key listed twice would keep its last text.
std::string serviceKey(std::string_view prefix, Streaming::Service service)
{
    std::string key(prefix);
    key += Streaming::serviceWord(service);
    return key;
}

// The reference points to a static object, so callers may keep it without copying the map. The map
// is const: look keys up with find or at, since operator[] would need to insert.
const std::map<std::string, std::string>& libraryPreferenceDefaults()
{
    // Filling a local map inside a lambda lets the finished one be const. The language runs this
    // initialiser once, even when several threads arrive together.
    static const std::map<std::string, std::string> defaults = [] {
        std::map<std::string, std::string> d;
        for (const char* key :
             {"LibrarySyncFoldersAtStartup", "AnalyzeReplayGainUponSync", "TrackListShowAlbumCovers", "DarkMode",
              "LocalArtistsSortAscending", "FavoriteRadiosSortCriteria", "FavoriteRadiosSortAscending",
              "ItunesPlaylistViewAsAlbums", "iTunesPlaylistsExpanded", "PlaylistsSelectedBoxExpanded",
              "PdfViewScaleFactor", "AlbumBookletDisplayMode", "FoldersBrowseViewType",
              "FolderShowDeepFetchedContents", "GenresBrowseViewType"})
            d[key] = "1";
        for (const char* key :
             {"StoreFingerprintedMbid", "fingerprintingPostSyncNotCompleted", "MetadataCompletionUponSync",
              "LibraryTrackListSortManualPlaylists", "LibraryAlbumCollectionIsGrouping",
              "LibraryAlbumCollectionSubtitleType", "SourceListShowLocalExtended", "LocalFavoriteAlbumsSortCriteria",
              "LocalFavoriteAlbumsSortAscending", "LocalFavoriteArtistsSortCriteria",
              "LocalFavoriteArtistsSortAscending", "LocalFavoriteTracksSortCriteria",
              "LocalFavoriteTracksSortAscending", "LocalRecentlyAddedPlaylistSortAscending", "iTunesSyncTracksIgnored",
              "IgnoreDeleteTrackWarning", "IgnoreFolderExportAsFlatPlaylistWarning", "SavedPlayingPosition",
              "MetadataIsPanelOpen", "StreamingTrackListSort", "MetadataArtistPreferWikipedia",
              "WarningIgnoreAudioLockedAtPlaybackStart", "WarningIgnoreAudioSettingsLocked",
              "WarningIgnoreDeleteLocalPlaylist", "WarningIgnoreDeleteLocalTrack",
              "WarningIgnoreDeletePlaylistTrack"})
            d[key] = "0";
        for (const Streaming::Service service : Streaming::allServices) {
            d[serviceKey("StreamingAutoplay", service)] = "1";
            d[serviceKey("PlaylistsSourceExpanded", service)] = "1";
            d[serviceKey("StreamingBrowseExpanded", service)] = "1";
            // The "0" is a further suffix after the service's word, so the TIDAL key reads
            // "StreamingFeaturedViewTypeFor" + "tidal" + "0".
            d[serviceKey("StreamingFeaturedViewTypeFor", service) + "0"] = "2";
            d[serviceKey("StreamingFavoritesViewType", service)] = "2";
        }
        d["SourceListStartupView"] = "myMusicAlbums";
        d["LocalArtistsKindToShow"] = "[0]";
        // PreferenceText::readRect reads this as x 0, y 0, width 830 and height 525.
        // PreferenceText::rect would write the same rectangle as "0.00,0.00,830.00,525.00", so
        // compare the rectangles and not their texts.
        d["MiniPlayerWindowFrame"] = "0.0,0.0,830,525";
        d["PlaylistsPanelPopupFrame"] = "0.0,0.0,350.0,0.0";
        d["MetadataPopupFrame"] = "0.0,0.0,350.0,600.0";
        d["AlbumCollectionViewCellSize"] = "150.0";
        d["SourcesPanelWidth"] = "250.0";
        d["FoldersTreeViewWidth"] = "150.0";
        d["GenresTreeViewWidth"] = "150.0";
        d[serviceKey("StreamingQuality", Streaming::Service::Qobuz)] = "27";
        d[serviceKey("StreamingQuality", Streaming::Service::TIDAL)] = "8";
        // Adds to the "0" entry from the loop above, which gives TIDAL five of these keys.
        for (const char* category : {"1", "2", "3", "4"})
            d[serviceKey("StreamingFeaturedViewTypeFor", Streaming::Service::TIDAL) + category] = "2";
        // Its default is the empty text, which is never stored: the entry only documents it.
        d["LibrarySavedSourceListExpandedRows"] = "";
        // The elements have the shape TrackSortDescriptor::fromJson reads, so renumbering the sort
        // keys means changing these texts too.
        d["LibraryTrackListSortDescriptors"] = std::string(defaultTrackListSortDescriptors);
        d["LibraryAlbumCollectionSortDescriptors"] = std::string(defaultAlbumCollectionSortDescriptors);
        return d;
    }();
    return defaults;
}

}  // namespace Corvelane::Data
