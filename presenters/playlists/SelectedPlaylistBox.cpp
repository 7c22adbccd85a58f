// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/playlists/SelectedPlaylistBox.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/SourceListPort.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/images/ImageRecord.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/sidebar/SourceListPresenter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Corvelane::Playlists {

using Data::PlaylistType;

namespace {

// Builds the value that fills the selected-playlist box, choosing among an iTunes state, a
// provisional state from the tree, a state from the library record and the empty state. The
// overload taking the application gathers the sources and passes them to the one that decides. A
// record's content arrives either through readSelectedBox, which collects record, figures and
// picture in advance, or through reads made while the state is built. Both routes share
// readSelectedBoxFigures and selectedBoxInfoText, so the text follows the same rules. The
// recursive tree helpers supply the count of playlists below a folder.
std::size_t countBoxTreeRows(const std::vector<PlaylistTreeNode>& nodes)
{
    // A node counts as one row plus all rows below it: two playlists and a subfolder holding one
    // playlist give 1 + 1 + (1 + 1) = 4. An empty list gives 0, which ends the recursion.
    std::size_t count = 0;
    for (const auto& node : nodes)
        count += 1 + countBoxTreeRows(node.children);
    return count;
}

// Depth-first search; the first match wins. The result points into the given tree, so it is valid
// only while that tree is unchanged.
const PlaylistTreeNode* findBoxTreeNode(const std::vector<PlaylistTreeNode>& nodes, const Controller::PlaylistRef& ref)
{
    for (const auto& node : nodes) {
        // The roots stand for their groups, not for a playlist.
        if (node.ref == ref && node.type != PlaylistType::sourceGroup && node.type != PlaylistType::iTunesRoot)
            return &node;
        // Reached for the skipped roots too, so playlists below a group are still found.
        if (const auto* below = findBoxTreeNode(node.children, ref))
            return below;
    }
    return nullptr;
}

std::string boxTracksAndDuration(std::int64_t count, double seconds, bool alwaysDuration)
{
    std::string text = Util::infoLineTracks(count);
    // Without tracks the duration is dropped unless the caller insists on it. Fractions of a
    // second are cut off, not rounded: 59.9 becomes 59.
    if (count > 0 || alwaysDuration)
        text += ", " + Util::formatDuration(static_cast<std::int64_t>(std::trunc(seconds)));
    return text;
}

// The controls are set explicitly here, because a state without controls would leave those of the
// previous playlist as they were.
SelectedPlaylistBoxState emptyBoxState()
{
    SelectedPlaylistBoxState state;
    SelectedBoxControls controls;
    controls.descriptionColour = BoxTextColour::tertiaryText;
    state.controls = controls;
    state.pictureCleared = true;
    return state;
}

// Requires a selection, which is dereferenced unchecked. Yields none when the library is not open
// or does not hold the playlist; the caller then shows the empty box.
std::optional<SelectedPlaylistBoxState> iTunesBoxState(const PlaylistsPanelPresenter& panel,
                                                       const SelectedBoxSources& sources)
{
    const auto& library = sources.iTunes;
    if (!library)
        return std::nullopt;
    const auto playlist = std::find_if(library->playlists.begin(), library->playlists.end(),
                                       [&](const Platform::ITunesPlaylist& each) {
                                           return each.persistentId == panel.selection->localId;
                                       });
    if (playlist == library->playlists.end())
        return std::nullopt;
    // Indexing the durations by id first means the library's items are walked once, not once per
    // playlist entry.
    std::unordered_map<std::int64_t, std::int64_t> durations;
    durations.reserve(library->items.size());
    for (const auto& item : library->items)
        durations.emplace(item.persistentId, item.totalTimeMs);
    // Milliseconds are summed as seconds: entries of 90500 and 30000 give 120.5. An id the library
    // does not know adds no time but still counts as a track below, and a repeated id adds its
    // time again.
    double seconds = 0;
    for (const auto id : playlist->itemPersistentIds)
        if (const auto found = durations.find(id); found != durations.end())
            seconds += double(found->second) * 0.001;

    SelectedPlaylistBoxState state;
    state.empty = false;
    state.name = playlist->name;
    state.nameEnabled = true;
    // An iTunes playlist always shows its duration, also for no items.
    state.infoText = boxTracksAndDuration(std::int64_t(playlist->itemPersistentIds.size()), seconds, true);
    // The extra line appears only when the folder's row is found in the panel's tree.
    if (playlist->kind == Platform::ITunesPlaylistKind::folder)
        if (const auto below = countOutlineDescendants(panel, *panel.selection))
            state.infoText += "\n" + Util::infoLinePlaylists(std::int64_t(*below));
    state.infoShown = true;
    // Only the description colour is set, so editing, deleting and the filter editor stay off; the
    // name is likewise enabled but not editable.
    SelectedBoxControls controls;
    controls.descriptionColour = BoxTextColour::tertiaryText;
    state.controls = controls;
    state.shortcutEnabled = true;
    state.shortcutOn = Controller::findPlaylistShortcut(sources.sidebar, *panel.selection);
    return state;
}

}  // namespace

std::string boxTracksAndDurationText(std::int64_t count, double seconds)
{
    return boxTracksAndDuration(count, seconds, false);
}

SelectedBoxFigures readSelectedBoxFigures(const Data::Playlist& record)
{
    SelectedBoxFigures figures;
    figures.type = record.type;
    // A record counts as local only with a library id and no service; selectedBoxInfoText looks up
    // the rows below a folder only for such records.
    figures.local = record.playlistId && !record.service;
    const auto [count, seconds] = record.tracksCountAndDuration(true);
    figures.count = count;
    figures.seconds = seconds;
    // A service's genres come from the record itself, at most the first three; the minimum keeps
    // the end iterator in range for shorter lists.
    if (record.service)
        figures.genres.assign(record.streamingGenres.begin(),
                              record.streamingGenres.begin() + std::min<std::size_t>(3, record.streamingGenres.size()));
    else
        figures.genres = record.genres(true, 3);
    return figures;
}

// The reference is stored before any early return, so even a reading without a record tells which
// playlist it belongs to.
SelectedBoxReading readSelectedBox(Data::LibraryDatabase& database, const Controller::PlaylistRef& playlist)
{
    SelectedBoxReading reading;
    reading.playlist = playlist;
    if (playlist.isStreaming || playlist.isItunes) return reading;
    Data::Playlist record(&database);
    if (!record.reload(playlist.localId)) return reading;
    if (record.type != PlaylistType::normal && record.type != PlaylistType::smart && record.type != PlaylistType::folder)
        return reading;
    // The figures and the picture must be read before the record is moved into the reading at the
    // end.
    reading.figures = readSelectedBoxFigures(record);
    if (record.imageId) {
        Data::ImageRecord image(database);
        // An image that fails to load, or whose data is a URL, leaves the picture empty.
        if (image.load(*record.imageId) && !image.isDataUrl) reading.picture = image.data;
    }
    reading.record = std::move(record);
    return reading;
}

std::string selectedBoxInfoText(const PlaylistsPanelPresenter& panel, const SelectedBoxFigures& figures)
{
    std::string text = boxTracksAndDuration(figures.count, figures.seconds, false);
    if (figures.type == PlaylistType::folder) {
        // A folder gets its line in any case: one that is not local, has no selection or has no
        // row in the tree shows a count of 0.
        const auto below = figures.local && panel.selection ? countOutlineDescendants(panel, *panel.selection) : std::nullopt;
        text += "\n" + Util::infoLinePlaylists(std::int64_t(below.value_or(0)));
    }
    std::string genreText;
    for (const auto& genre : figures.genres) {
        // Empty names are skipped before the separator is added, so "Rock", "" and "Jazz" give
        // "Rock, Jazz".
        if (genre.empty())
            continue;
        if (!genreText.empty())
            genreText += ", ";
        genreText += genre;
    }
    if (!figures.genres.empty())
        text += "\n" + genreText;
    return text;
}

// Members a case does not set keep their defaults, which are off. That is how the streaming kinds
// end up without filter editor or picture editing.
std::optional<SelectedBoxControls> selectedBoxControlsForKind(PlaylistType type)
{
    SelectedBoxControls controls;
    switch (type) {
    case PlaylistType::normal:
    case PlaylistType::smart:
    case PlaylistType::folder:
        controls.filterEditorEnabled = true;
        controls.filterEditorShown = type == PlaylistType::smart;
        controls.filterButtonHiddenPriority = type == PlaylistType::smart ? 1 : 999;
        controls.pictureEditable = true;
        controls.changePictureEnabled = true;
        controls.descriptionEditable = true;
        controls.descriptionColour = BoxTextColour::secondaryText;
        controls.deleteEnabled = true;
        return controls;
    case PlaylistType::streamingNormal:
        controls.descriptionEditable = true;
        controls.descriptionColour = BoxTextColour::secondaryText;
        controls.deleteEnabled = true;
        return controls;
    case PlaylistType::streamingShared:
        controls.descriptionColour = BoxTextColour::tertiaryText;
        controls.deleteEnabled = true;
        return controls;
    default:
        return std::nullopt;
    }
}

// None and 0 differ: none means no such row, 0 a row with nothing below it. The row itself is not
// counted.
std::optional<std::size_t> countOutlineDescendants(const PlaylistsPanelPresenter& panel,
                                                   const Controller::PlaylistRef& ref)
{
    const auto* node = findBoxTreeNode(panel.roots, ref);
    if (!node)
        return std::nullopt;
    return countBoxTreeRows(node->children);
}

// The order of the cases matters: a pending creation comes before everything, an iTunes selection
// never reaches the library record, and an awaited playlist is shown provisionally only if it was
// not shown already.
std::optional<SelectedPlaylistBoxState> selectedPlaylistBoxState(const PlaylistsPanelPresenter& panel,
                                                                 const SelectedBoxSources& sources)
{
    if (panel.creatingPlaylist)
        return std::nullopt;
    if (panel.selection && panel.selection->isItunes) {
        auto state = iTunesBoxState(panel, sources);
        return state ? std::move(*state) : emptyBoxState();
    }
    if (const auto* awaited = panel.boxAwaited(); awaited && !awaited->shownAlready) {
        // As the tree knows it, until the library answers: its name and its kind's controls.
        SelectedPlaylistBoxState state;
        state.empty = false;
        state.name = awaited->name;
        state.nameEnabled = true;
        state.controls = selectedBoxControlsForKind(awaited->type);
        state.nameEditable = state.controls.has_value();
        state.shortcutEnabled = true;
        state.shortcutOn = Controller::findPlaylistShortcut(sources.sidebar, *panel.selection);
        state.focusOutline = true;
        // Not another playlist's picture meanwhile.
        state.pictureCleared = true;
        return state;
    }
    // A reading made ahead is taken as final: if it holds no record the box is empty, and the
    // presenter is not asked for one.
    const SelectedBoxReading* ahead = panel.boxReadAhead();
    const auto record = ahead ? ahead->record : panel.selectedPlaylistRecord();
    if (!record)
        return emptyBoxState();

    SelectedPlaylistBoxState state;
    state.empty = false;
    state.name = record->title;
    state.nameEnabled = true;
    state.description = record->description;
    const bool streaming = record->type == PlaylistType::streamingNormal || record->type == PlaylistType::streamingShared;
    // A service writes its descriptions in HTML; what cannot be read as such shows as written.
    if (streaming && !record->description.empty())
        state.styledDescription = Util::htmlToStyledText(record->description);

    state.infoText = selectedBoxInfoText(panel, ahead ? ahead->figures : readSelectedBoxFigures(*record));
    state.controls = selectedBoxControlsForKind(record->type);
    // A shared streaming playlist has controls, since it can be deleted, but its name stays fixed.
    state.nameEditable = state.controls && record->type != PlaylistType::streamingShared;
    state.infoShown = true;
    state.shortcutEnabled = true;
    state.shortcutOn = Controller::findPlaylistShortcut(sources.sidebar, *panel.selection);
    state.focusOutline = true;
    // With a reading made ahead its picture is used even when empty, so the image is not loaded a
    // second time.
    if (record->imageId && ahead)
        state.picture = ahead->picture;
    else if (record->imageId && sources.picture)
        state.picture = sources.picture(*record->imageId);
    state.pictureCleared = state.picture.empty();
    return state;
}

std::optional<SelectedPlaylistBoxState> selectedPlaylistBoxState(const PlaylistsPanelPresenter& panel,
                                                                 const Controller::AppController& app)
{
    // Checked here as well, so that no source is gathered while a creation is pending.
    if (panel.creatingPlaylist)
        return std::nullopt;
    SelectedBoxSources sources;
    const auto& services = app.services;
    // The library is opened only for an iTunes/Music selection.
    if (services && services->iTunesLibrary && panel.selection && panel.selection->isItunes)
        sources.iTunes = services->iTunesLibrary->open();
    const auto sidebar = services ? services->sourceList : nullptr;
    // The span only views the entries, so they must stay unchanged until the state has been built.
    if (sidebar)
        sources.sidebar = sidebar->entries;
    // Without a database the function stays empty, which the state builder tests before calling
    // it.
    if (const auto database = app.libraryDatabase)
        sources.picture = [database](std::int64_t imageId) {
            Data::ImageRecord image(*database);
            return image.load(imageId) && !image.isDataUrl ? image.data : std::vector<std::uint8_t>{};
        };
    return selectedPlaylistBoxState(panel, sources);
}

}  // namespace Corvelane::Playlists
