// SPDX-License-Identifier: GPL-3.0-or-later
// The typed accessors of single values: each getter is one getValue and a conversion,
// each setter a conversion and one setValue.

#include "library/preferences/LibraryPreferences.h"

#include "library/preferences/PreferenceKeys.h"

namespace Corvelane::Data {

namespace Text = PreferenceText;

// The one helper here without a catch: an exception from getValue reaches the caller, where the
// numeric and rectangle helpers answer with their replacement.
std::string LibraryPreferences::m_text(const std::string& name) const
{
    return getValue(name);
}

// getValue already answers with the key's built-in default when there is no row, so the fallback
// counts only when that text is unreadable too. "0" is false, while "7" and "-1" are true.
bool LibraryPreferences::m_numericFlag(const std::string& name, bool fallback) const
{
    try {
        const auto number = Text::readInt64(getValue(name));
        return number ? *number != 0 : fallback;
    } catch (...) {
        return fallback;
    }
}

// As for the flags, a built-in default of the key comes before the fallback. The number is
// returned as read: no caller here checks that it is a value its view or sort order knows.
std::int32_t LibraryPreferences::m_int32(const std::string& name, std::int32_t fallback) const
{
    try {
        return Text::readInt32(getValue(name)).value_or(fallback);
    } catch (...) {
        return fallback;
    }
}

// Zero stands for a missing text, an unreadable one and a stored zero alike; a caller that must
// tell them apart needs an optional, as getLibraryLastiTunesSynchronization returns.
std::uint64_t LibraryPreferences::m_uint64(const std::string& name) const
{
    try {
        return Text::readUint64(getValue(name)).value_or(0);
    } catch (...) {
        return 0;
    }
}

// Tells two failures apart: no text at all gives a default-constructed rectangle, and only a text
// that cannot be read, or an exception, gives the replacement.
PreferenceRect LibraryPreferences::m_rect(const std::string& name, const PreferenceRect& replacement) const
{
    try {
        const std::string text = getValue(name);
        if (text.empty()) return {};
        return Text::readRect(text).value_or(replacement);
    } catch (...) {
        return replacement;
    }
}

// Text flags. -----------------------------------------------------------------------------

bool LibraryPreferences::getLibrarySyncFoldersAtStartup() const
{
    // These flags take no fallback, so one without a row or a built-in default is false. They are
    // also stricter than the numeric flags: "2" is false here and true there.
    return Text::isTextFlagSet(getValue("LibrarySyncFoldersAtStartup"));
}
bool LibraryPreferences::getStoreFingerprintedMbid() const
{
    return Text::isTextFlagSet(getValue("StoreFingerprintedMbid"));
}
bool LibraryPreferences::getMetadataCompletionUponSync() const
{
    return Text::isTextFlagSet(getValue("MetadataCompletionUponSync"));
}
bool LibraryPreferences::getSourceListShowLocalExtended() const
{
    return Text::isTextFlagSet(getValue("SourceListShowLocalExtended"));
}
bool LibraryPreferences::getLibraryAlbumCollectionIsGrouping() const
{
    return Text::isTextFlagSet(getValue("LibraryAlbumCollectionIsGrouping"));
}
bool LibraryPreferences::getFolderShowDeepFetchedContents() const
{
    return Text::isTextFlagSet(getValue("FolderShowDeepFetchedContents"));
}
// The getter accepts only "1" as set, so the text Text::flag gives for true has to stay exactly
// that.
void LibraryPreferences::setLibraryAlbumCollectionIsGrouping(bool value) const
{
    setValue("LibraryAlbumCollectionIsGrouping", Text::flag(value));
}
void LibraryPreferences::setFolderShowDeepFetchedContents(bool value) const
{
    setValue("FolderShowDeepFetchedContents", Text::flag(value));
}

// Numeric flags. --------------------------------------------------------------------------

bool LibraryPreferences::getLocalArtistsSortAscending() const
{
    // True is the answer for an unreadable text in all the ascending flags of this group; the
    // manual playlists flag below falls back to false.
    return m_numericFlag("LocalArtistsSortAscending", true);
}
bool LibraryPreferences::getLocalFavoriteAlbumsSortAscending() const
{
    return m_numericFlag("LocalFavoriteAlbumsSortAscending", true);
}
bool LibraryPreferences::getFavoriteRadiosSortAscending() const
{
    return m_numericFlag("FavoriteRadiosSortAscending", true);
}
bool LibraryPreferences::getLibraryTrackListSortManualPlaylists() const
{
    return m_numericFlag("LibraryTrackListSortManualPlaylists", false);
}
bool LibraryPreferences::getLocalFavoriteTracksSortAscending() const
{
    return m_numericFlag("LocalFavoriteTracksSortAscending", true);
}
bool LibraryPreferences::getLocalRecentlyAddedPlaylistSortAscending() const
{
    return m_numericFlag("LocalRecentlyAddedPlaylistSortAscending", true);
}
bool LibraryPreferences::getLocalFavoriteArtistsSortAscending() const
{
    return m_numericFlag("LocalFavoriteArtistsSortAscending", true);
}
bool LibraryPreferences::getTrackListShowAlbumCovers() const
{
    return m_numericFlag("TrackListShowAlbumCovers", false);
}
bool LibraryPreferences::getMetadataIsPanelOpen() const
{
    return m_numericFlag("MetadataIsPanelOpen", false);
}
bool LibraryPreferences::getStreamingTrackListSort() const
{
    return m_numericFlag("StreamingTrackListSort", true);
}
// The three warning flags fall back to false, so an unreadable text never counts as a choice to
// ignore the warning.
bool LibraryPreferences::getWarningIgnoreAudioLockedAtPlaybackStart() const
{
    return m_numericFlag("WarningIgnoreAudioLockedAtPlaybackStart", false);
}
bool LibraryPreferences::getWarningIgnoreDeleteLocalPlaylist() const
{
    return m_numericFlag("WarningIgnoreDeleteLocalPlaylist", false);
}
bool LibraryPreferences::getWarningIgnoreDeletePlaylistTrack() const
{
    return m_numericFlag("WarningIgnoreDeletePlaylistTrack", false);
}
// Each service has its own key, so a value kept for one service says nothing about another.
bool LibraryPreferences::getStreamingAutoplay(Streaming::Service service) const
{
    return m_numericFlag(serviceKey("StreamingAutoplay", service), true);
}
bool LibraryPreferences::getPlaylistsSourceExpanded(std::optional<Streaming::Service> service) const
{
    // A service without a value of its own answers true; it does not take over the state of the
    // local playlists.
    return m_numericFlag(service ? serviceKey("PlaylistsSourceExpanded", *service) : "PlaylistsSourceExpandedLocal",
                         true);
}
bool LibraryPreferences::getSourceListItemExpanded(int item) const
{
    // The item's number is part of the key: item 3 is kept under SourceListItemExpanded_3.
    // Renumbering the items would hand each one the state of another.
    return m_numericFlag("SourceListItemExpanded_" + Text::decimal(static_cast<std::int64_t>(item)), true);
}
// Leaves the answer of getLocalFavoriteAlbumsSortAscending as it was, since that getter reads the
// key without a service.
void LibraryPreferences::setLocalFavoriteAlbumsSortAscending(bool value) const
{
    setValue(serviceKey("LocalFavoriteAlbumsSortAscending", Streaming::Service::TIDAL), Text::flag(value));
}

// Numbers. --------------------------------------------------------------------------------

std::int32_t LibraryPreferences::getLibraryAlbumCollectionSubtitleType() const
{
    return m_int32("LibraryAlbumCollectionSubtitleType", 0);
}
std::int32_t LibraryPreferences::getLocalFavoriteAlbumsSortCriteria() const
{
    return m_int32("LocalFavoriteAlbumsSortCriteria", 0);
}
// Falls back to 1, where the other sort criteria fall back to 0.
std::int32_t LibraryPreferences::getFavoriteRadiosSortCriteria() const
{
    return m_int32("FavoriteRadiosSortCriteria", 1);
}
std::int32_t LibraryPreferences::getLocalFavoriteTracksSortCriteria() const
{
    return m_int32("LocalFavoriteTracksSortCriteria", 0);
}
std::int32_t LibraryPreferences::getLocalFavoriteArtistsSortCriteria() const
{
    return m_int32("LocalFavoriteArtistsSortCriteria", 0);
}
// Both browse views fall back to 2, so 0 is returned only when it was really kept as the value.
std::int32_t LibraryPreferences::getFoldersBrowseViewType() const
{
    return m_int32("FoldersBrowseViewType", 2);
}
std::int32_t LibraryPreferences::getGenresBrowseViewType() const
{
    return m_int32("GenresBrowseViewType", 2);
}
std::int32_t LibraryPreferences::getPlaylistsPanelDockedState() const
{
    return m_int32("PlaylistsPanelDockedState", 1);
}
std::int32_t LibraryPreferences::getFiltersEditorPanelDockedState() const
{
    return m_int32("FiltersEditorPanelDockedState", 1);
}
std::int32_t LibraryPreferences::getStreamingQuality(Streaming::Service service) const
{
    return m_int32(serviceKey("StreamingQuality", service), 0);
}
std::uint64_t LibraryPreferences::getFingerprintingPostSyncNotCompleted() const
{
    // The lower-case first letter belongs to the key, unlike the other names here; keys are
    // compared letter by letter, so it must stay.
    return m_uint64("fingerprintingPostSyncNotCompleted");
}
std::uint64_t LibraryPreferences::getSavedPlayingPosition() const
{
    return m_uint64("SavedPlayingPosition");
}
// Keeps "never" apart from a stored 0: a missing or unreadable text gives no value, while "0"
// gives 0.
std::optional<std::int64_t> LibraryPreferences::getLibraryLastiTunesSynchronization() const
{
    try {
        return Text::readInt64(getValue("LibraryLastiTunesSynchronization"));
    } catch (...) {
        return std::nullopt;
    }
}

void LibraryPreferences::setAlbumBookletDisplayMode(std::int32_t value) const
{
    setValue("AlbumBookletDisplayMode", Text::decimal(static_cast<std::int64_t>(value)));
}
// Stays unsigned all the way, matching the readUint64 behind the getter, so positions beyond the
// signed range are not turned negative.
void LibraryPreferences::setSavedPlayingPosition(std::uint64_t value) const
{
    setValue("SavedPlayingPosition", Text::decimal(value));
}
void LibraryPreferences::setStreamingQuality(Streaming::Service service, std::int32_t value) const
{
    setValue(serviceKey("StreamingQuality", service), Text::decimal(static_cast<std::int64_t>(value)));
}
std::string LibraryPreferences::setStreamingPlaylistViewType(Streaming::Service service, std::int32_t value) const
{
    // Goes through storeValues because setValue reports nothing. The price is that the caller
    // waits for the database thread, on the main thread too.
    return storeValues(
        {{serviceKey("StreamingPlaylistViewType", service), Text::decimal(static_cast<std::int64_t>(value))}});
}
void LibraryPreferences::setStreamingFeaturedViewTypeFor(Streaming::Service service, std::int32_t value) const
{
    // The closing 0 comes after the service and is part of the key; a reader has to build the name
    // in the same way.
    setValue(serviceKey("StreamingFeaturedViewTypeFor", service) + "0", Text::decimal(static_cast<std::int64_t>(value)));
}
void LibraryPreferences::setStreamingFavoritesViewType(std::uint32_t value) const
{
    setValue(serviceKey("StreamingFavoritesViewType", Streaming::Service::Qobuz),
             Text::decimal(static_cast<std::uint64_t>(value)));
}
// Shares its row with setStreamingFavoritesViewType, so whichever of the two is called last
// decides the value.
void LibraryPreferences::setStreamingFavoritesViewTypeAlt(std::uint32_t value) const
{
    setStreamingFavoritesViewType(value);
}
// The fixed service is TIDAL here but Qobuz in the setters on either side, so the three cannot
// share one constant.
void LibraryPreferences::setStreamingFavoriteAlbumsSortCriteria(std::int32_t value) const
{
    setValue(serviceKey("StreamingFavoriteAlbumsSortCriteria", Streaming::Service::TIDAL),
             Text::decimal(static_cast<std::int64_t>(value)));
}
// The text is stored as given; an empty one removes the row, and the next read gets the key's
// default, if it has one.
void LibraryPreferences::setStreamingFeaturedCategoryFor(const std::string& value) const
{
    setValue(serviceKey("StreamingFeaturedCategoryFor", Streaming::Service::Qobuz) + "0", value);
}
void LibraryPreferences::setAlbumCollectionViewCellSize(double value) const
{
    setValue("AlbumCollectionViewCellSize", Text::fixed(value, 2));
}
void LibraryPreferences::setSourcesPanelWidth(double value) const
{
    setValue("SourcesPanelWidth", Text::fixed(value, 1));
}
// The columns are kept as an opaque text that nothing here checks. The album tracks setter below
// uses a key of its own, so the two lists do not affect each other.
void LibraryPreferences::setTrackListColumnsStreamingTrackList(Streaming::Service service,
                                                               const std::string& value) const
{
    setValue(serviceKey("TrackListColumnsStreamingTrackList", service), value);
}
void LibraryPreferences::setTrackListColumnsStreamingAlbumsTracks(Streaming::Service service,
                                                                  const std::string& value) const
{
    setValue(serviceKey("TrackListColumnsStreamingAlbumsTracks", service), value);
}

// Texts, rectangles and named values. -------------------------------------------------------

std::string LibraryPreferences::getSavedPlayQueue() const
{
    return m_text("SavedPlayQueue");
}
std::string LibraryPreferences::getTrackListColumnsStreamingTrackList(Streaming::Service service) const
{
    return m_text(serviceKey("TrackListColumnsStreamingTrackList", service));
}
// Answers the position of the stored name in the table: "localTracks" gives 3. An unknown or empty
// name gives 0, the same as "myMusicAlbums".
int LibraryPreferences::getSourceListStartupView() const
{
    const std::string name = getValue("SourceListStartupView");
    // The order is the result callers see, so a new name belongs at the end, and the loop's bound
    // of 6 has to grow with it.
    static const char* const names[] = {"myMusicAlbums", "localAlbums", "localArtists",
                                        "localTracks",   "myPlaylists", "lastView"};
    for (int i = 0; i < 6; ++i)
        if (name == names[i]) return i;
    return 0;
}
// Qobuz is the answer for every word but the two tested, the empty text included. The match is
// exact: "hraStreaming", the spelling searchResultOf accepts, would give Qobuz here.
Streaming::Service LibraryPreferences::getStreamingReferenceService() const
{
    const std::string word = getValue("StreamingReferenceService");
    if (word == "hrastreaming") return Streaming::Service::HRA;
    if (word == "tidal") return Streaming::Service::TIDAL;
    return Streaming::Service::Qobuz;
}
PreferenceRect LibraryPreferences::getMiniPlayerWindowFrame() const
{
    // This rectangle answers only for an unreadable text. Without a stored or default text, m_rect
    // gives an empty-handed {} instead, so callers must expect both.
    return m_rect("MiniPlayerWindowFrame", {0, 0, 830, 525});
}
PreferenceRect LibraryPreferences::getPlaylistsPanelPopupFrame() const
{
    return m_rect("PlaylistsPanelPopupFrame", {0, 0, 350, 0});
}
PreferenceRect LibraryPreferences::getFiltersEditorPanelPopupFrame() const
{
    // With {} as the replacement, a missing and an unreadable frame look the same to the caller,
    // here and in the two getters below.
    return m_rect("FiltersEditorPanelPopupFrame", {});
}
PreferenceRect LibraryPreferences::getSortEditorPanelPopupFrame() const
{
    return m_rect("SortEditorPanelPopupFrame", {});
}
PreferenceRect LibraryPreferences::getMetadataPopupFrame() const
{
    return m_rect("MetadataPopupFrame", {});
}
// Text::rect and the readRect behind m_rect have to agree on one format: a frame written in
// another would come back as the getter's replacement. This holds for all five frame setters.
void LibraryPreferences::setMiniPlayerWindowFrame(const PreferenceRect& value) const
{
    setValue("MiniPlayerWindowFrame", Text::rect(value));
}
void LibraryPreferences::setPlaylistsPanelPopupFrame(const PreferenceRect& value) const
{
    setValue("PlaylistsPanelPopupFrame", Text::rect(value));
}
void LibraryPreferences::setFiltersEditorPanelPopupFrame(const PreferenceRect& value) const
{
    setValue("FiltersEditorPanelPopupFrame", Text::rect(value));
}
void LibraryPreferences::setSortEditorPanelPopupFrame(const PreferenceRect& value) const
{
    setValue("SortEditorPanelPopupFrame", Text::rect(value));
}
void LibraryPreferences::setMetadataPopupFrame(const PreferenceRect& value) const
{
    setValue("MetadataPopupFrame", Text::rect(value));
}

}  // namespace Corvelane::Data
