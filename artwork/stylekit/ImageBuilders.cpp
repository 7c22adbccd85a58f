// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/stylekit/ImageBuilders.h"

namespace Corvelane::Artwork {

// Turns stylekit drawings into Images that paint themselves on demand, reached by drawing record,
// drawing name or builder name. A builder name goes through imageNamed to a row of the static
// table, the row's drawing name goes through findDrawing to a DrawingInfo, and the path ends in
// the overload here, which wraps the draw call in a callback. A name that fails either lookup
// yields a default-constructed Image instead of an error, so callers must cope with an empty one.
// The table is built once and then only read, while an Image keeps a pointer to its DrawingInfo,
// so that record has to outlive the Image.
Image imageOf(const DrawingInfo& drawing, double width, double height, const Flags& flags)
{
    // Points at the caller's record so that the callback can hold a plain pointer; capturing
    // drawing by value would copy the whole DrawingInfo into the Image.
    const DrawingInfo* row = &drawing;
    // The flags are captured by copy, since the object behind the reference may be gone by the
    // time the callback runs. Width and height go to the Image alone; the callback works from the
    // frame it is handed, so an image built as 16 by 16 whose callback gets a 32 by 32 frame draws
    // at 32 by 32.
    return Image(width, height, [row, flags](Canvas& c, const Rect& frame) { drawRow(*row, c, frame, flags); });
}

Image imageOf(std::string_view drawing, double width, double height, const Flags& flags)
{
    const DrawingInfo* row = findDrawing(drawing);
    // An unknown name has to stop here, before the dereference below. The Image returned is
    // default-constructed, so the requested width and height are dropped with it.
    if (!row) return {};
    // Dereferencing selects the DrawingInfo overload, so this does not call itself. The record's
    // address ends up inside the Image, hence the registry's records must stay in place while
    // images made from them exist.
    return imageOf(*row, width, height, flags);
}

// Gives read access to one shared table. Callers get a reference and not a copy, so a row has the
// same address on each call and may be pointed at, as findImageBuilder does.
const std::vector<ImageBuilder>& imageBuilders()
{
    // Built on the first call; C++ guarantees that concurrent first calls initialise it just once.
    // The columns follow ImageBuilder's field order, and the compiler would accept the two strings
    // or the two booleans swapped. A misspelt drawing name compiles too and shows up only as an
    // empty image from imageNamed. For example, the SourceListDisclosure row ends in true, false:
    // first half, but not asked for by a view. A flags value of 0, as for AlbumOverlay, records a
    // drawing that takes none of the flags.
    static const std::vector<ImageBuilder> rows = {
        {"SourceMyMusic", "drawSourceMyMusic", kDarkMode | kEnabled | kPressed, true, true},
        {"SourceFavorite", "drawSourceFavorite", kDarkMode | kEnabled | kActive, true, true},
        {"SourceTidal", "drawSourceTidal", kDarkMode | kEnabled | kPressed, true, true},
        {"SourceQobuz", "drawSourceQobuz", kDarkMode | kEnabled | kPressed, true, true},
        {"SourceHraStreaming", "drawSourceHraStreaming", kDarkMode | kEnabled | kPressed, true, true},
        {"SourceListDisclosure", "drawSourceListDisclosure", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"SourceLocalLibrary", "drawSourceLocalLibrary", kDarkMode | kEnabled | kPressed | kActive, true, true},
        {"SourceRadios", "drawSourceRadios", kDarkMode | kEnabled | kPressed, true, true},
        {"SourcePodcasts", "drawSourcePodcasts", kDarkMode | kEnabled | kPressed, true, true},
        {"SourcePlaylist", "drawSourcePlaylist", kDarkMode | kEnabled | kActive, true, true},
        {"SourcePlayqueue", "drawSourcePlayqueue", kDarkMode | kEnabled | kActive, true, true},
        {"SourceHistory", "drawSourceHistory", kDarkMode | kEnabled | kActive, true, true},
        {"SourceShortcut", "drawSourceShortcut", kDarkMode | kEnabled | kActive, true, true},
        {"SourceSearchOff", "drawSourceSearchOff", kDarkMode | kEnabled | kPressed, true, false},
        {"SourceSearchOn", "drawSourceSearchOn", kDarkMode | kEnabled | kPressed, true, false},
        {"NavNext", "drawNavNext", kDarkMode | kEnabled | kPressed, true, false},
        {"NavPrevious", "drawNavPrevious", kDarkMode | kEnabled | kPressed, true, false},
        {"SettingsButton", "drawSettingsButton", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"MiniPlayerButton", "drawMiniPlayerButton", kDarkMode | kEnabled | kPressed, true, false},
        {"CorvelaneLogo", "drawCorvelaneLogo", 0, true, false},
        {"MetadataIcon", "drawMetadataIcon", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"SearchHistory", "drawSearchHistory", kDarkMode | kEnabled | kPressed, true, false},
        {"TransportShuffle", "drawTransportShuffle", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"TransportLoop", "drawTransportLoop", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"TransportPrevious", "drawTransportPrevious", kDarkMode | kEnabled | kPressed, true, false},
        {"TransportNext", "drawTransportNext", kDarkMode | kEnabled | kPressed, true, false},
        {"TransportPlay", "drawTransportPlay", kDarkMode | kEnabled | kPressed, true, false},
        {"TransportLocked", "drawTransportLocked", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"SpeakerMuteButton", "drawSpeakerMuteButton", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"UsbDevice", "drawUsbDevice", kDarkMode | kEnabled | kPressed, true, false},
        {"WifiSpeaker", "drawWifiSpeaker", kDarkMode | kEnabled | kPressed, true, false},
        {"PlayQueueIcon", "drawPlayQueueIcon", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"MqaLogo", "drawMqaLogo", kDarkMode | kActive, true, true},
        {"TransportPause", "drawTransportPause", kDarkMode | kEnabled | kPressed, true, false},
        {"TransportUnlocked", "drawTransportUnlocked", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"TransportHistory", "drawTransportHistory", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"SpeakerMutedButton", "drawSpeakerMutedButton", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"ToggleWaveform", "drawToggleWaveform", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"TransportMiniPlayer", "drawTransportMiniPlayer", kDarkMode | kEnabled | kPressed, true, false},
        {"VolumeMinusButton", "drawVolumeMinusButton", kDarkMode | kEnabled | kPressed, true, false},
        {"TransportLoopOne", "drawTransportLoopOne", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"VolumePlusButton", "drawVolumePlusButton", kDarkMode | kEnabled | kPressed, true, false},
        {"TransportFavorite", "drawTransportFavorite", kDarkMode | kEnabled | kPressed, true, false},
        {"TransportFavoriteFilled", "drawTransportFavoriteFilled", kDarkMode | kEnabled | kPressed, true, false},
        {"PopupDockLeft", "drawPopupDockLeft", kDarkMode | kEnabled | kPressed, true, false},
        {"PopupDockRight", "drawPopupDockRight", kDarkMode | kEnabled | kPressed, true, false},
        {"PlaylistsShortcut", "drawPlaylistsShortcut", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"PopupDockPopup", "drawPopupDockPopup", kDarkMode | kEnabled | kPressed, true, false},
        {"PlaylistsNormalIcon", "drawPlaylistsNormalIcon", kDarkMode | kEnabled | kPressed | kActive, true, true},
        {"PlaylistsFolderOpenIcon", "drawPlaylistsFolderOpenIcon", kDarkMode | kEnabled | kPressed | kActive, true, true},
        {"PlaylistsSmartIcon", "drawPlaylistsSmartIcon", kDarkMode | kEnabled | kPressed | kActive, true, true},
        {"PlaylistsPublicIcon", "drawPlaylistsPublicIcon", kDarkMode | kEnabled | kPressed | kActive, true, true},
        {"PlaylistsMore", "drawPlaylistsMore", kDarkMode | kEnabled | kPressed, true, false},
        {"PlaylistDisclosure", "drawPlaylistDisclosure", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"PlaylistsFolderClosedIcon", "drawPlaylistsFolderClosedIcon", kDarkMode | kEnabled | kPressed | kActive, true, true},
        {"PlaylistsItunes", "drawPlaylistsItunes", kDarkMode | kEnabled | kPressed, true, true},
        {"FilterValues", "drawFilterValues", kDarkMode, true, true},
        {"MoreArrowDown", "drawMoreArrowDown", kDarkMode | kEnabled | kPressed, true, false},
        {"MoreArrowUp", "drawMoreArrowUp", kDarkMode | kEnabled | kPressed, true, false},
        {"AlbumLoading", "drawAlbumLoading", kDarkMode, true, true},
        {"AlbumMissingCover", "drawAlbumMissingCover", kDarkMode, true, true},
        {"FavoriteAlbumOverlay", "drawFavoriteAlbumOverlay", kDarkMode | kPressed | kActive, true, false},
        {"PlayAlbumOverlay", "drawPlayAlbumOverlay", kDarkMode | kPressed, true, false},
        {"AlbumOverlay", "drawAlbumOverlay", 0, true, false},
        {"PauseAlbumOverlay", "drawPauseAlbumOverlay", kDarkMode | kPressed, true, false},
        {"MoreAlbumOverlay", "drawMoreAlbumOverlay", kDarkMode | kPressed, true, false},
        {"PlayingAlbumOverlay", "drawPlayingAlbumOverlay", 0, true, false},
        {"AlbumPlayingOverlay", "drawAlbumPlayingOverlay", 0, true, false},
        {"MqaSmallLogoBlack", "drawMqaSmallLogoBlack", kDarkMode | kEnabled | kPressed, true, true},
        {"SimilarArtistsButton", "drawSimilarArtistsButton", kDarkMode | kEnabled | kPressed, true, false},
        {"BookButton", "drawBookButton", kDarkMode | kEnabled | kPressed, true, false},
        {"FavoriteButton", "drawFavoriteButton", kDarkMode | kEnabled | kPressed | kActive, true, false},
        {"ArtistMissingImage", "drawArtistMissingImage", kDarkMode, false, true},
        {"HiResLogo", "drawHiResLogo", kDarkMode | kEnabled, false, true},
        {"PlayingTrack", "drawPlayingTrack", kDarkMode | kEnabled, false, false},
        {"MoreTrackOverlay", "drawMoreTrackOverlay", kDarkMode | kEnabled | kPressed | kActive, false, false},
        {"AlbumSelectedOverlay", "drawAlbumSelectedOverlay", kDarkMode | kEnabled, false, false},
        {"CreditsButton", "drawCreditsButton", kDarkMode | kEnabled | kPressed, false, false},
        {"LibraryFileIcon", "drawLibraryFileIcon", kDarkMode | kEnabled | kPressed, false, true},
        {"TempFileIcon", "drawTempFileIcon", kDarkMode | kEnabled | kPressed, false, true},
        {"ArtistLoading", "drawArtistLoading", kDarkMode, false, true},
        {"RadioLocation", "drawRadioLocation", kDarkMode, false, true},
        {"RadioLanguage", "drawRadioLanguage", kDarkMode, false, true},
        {"PlaylistMissingCover", "drawPlaylistMissingCover", kDarkMode, false, true},
        {"PlaylistFolderIcon", "drawPlaylistFolderIcon", kDarkMode | kEnabled, false, true},
        {"HiResLogoCentered", "drawHiResLogoCentered", kDarkMode | kEnabled | kPressed, false, true},
        {"FolderBrowseClosed", "drawFolderBrowseClosed", kDarkMode | kPressed | kActive, false, false},
        {"FolderBrowseOpen", "drawFolderBrowseOpen", kDarkMode | kPressed | kActive, false, false},
        {"QobuzLogoWide", "drawQobuzLogoWide", kDarkMode, false, false},
        {"TidalLogoTall", "drawTidalLogoTall", kDarkMode, false, true},
        {"HighResAudio", "drawHighResAudio", kDarkMode, false, true},
        {"QobuzLogoTall", "drawQobuzLogoTall", kDarkMode, false, true},
        {"LastfmLogo", "drawLastfmLogo", kDarkMode | kEnabled | kPressed, false, true},
        {"Disclosure", "drawDisclosure", kDarkMode | kEnabled | kPressed | kActive, false, true},
        {"RemoveRow", "drawRemoveRow", kDarkMode | kEnabled | kPressed, false, false},
        {"BoxDisclosure", "drawBoxDisclosure", kDarkMode | kEnabled | kPressed | kActive, false, false},
        {"Onboarding01", "drawOnboarding01", 0, false, true},
        {"OnboardingIcon", "drawOnboardingIcon", 0, false, false},
        {"OnboardingStreaming", "drawOnboardingStreaming", 0, false, false},
    };
    return rows;
}

// Walks the table from the top, about a hundred rows, and compares whole names with case.
// "Disclosure" therefore does not stop at the earlier "SourceListDisclosure", and an empty name
// matches no row. If a name were entered twice, the earlier row would win and the later one could
// not be reached from here.
const ImageBuilder* findImageBuilder(std::string_view name)
{
    // The loop variable has to be a reference: with a copy, &b would point at a local that dies
    // with the iteration. The string_view on the left makes == compare characters and not
    // addresses.
    for (const auto& b : imageBuilders())
        if (name == b.name) return &b;
    return nullptr;
}

// Resolves in two steps, and either can come up empty: "NavNext" finds the row naming
// "drawNavNext", which the by-name imageOf then looks up in the registry. The caller's flags go
// through whole; the row's own flags mask is not applied here, and neither boolean is consulted.
Image imageNamed(std::string_view builder, double width, double height, const Flags& flags)
{
    const ImageBuilder* b = findImageBuilder(builder);
    if (!b) return {};
    // The const char* converts to a string_view, so the by-name overload runs and deals with a
    // drawing the registry lacks; no second null check is needed here.
    return imageOf(b->drawing, width, height, flags);
}

}  // namespace Corvelane::Artwork
