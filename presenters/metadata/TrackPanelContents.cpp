// SPDX-License-Identifier: GPL-3.0-or-later
// The texts and states of the track panel's controls: what one track and several show, which
// controls a radio or podcast item disables or hides, and the formats of the file values.

#include "presenters/metadata/TrackMetadataPresenter.h"

#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/PageViewSpecs.h"

#include <cstdio>

namespace Corvelane::Controller {

namespace {

// Builds a fresh TrackPanelContents from the presenter's current state and returns it by value,
// leaving the writing of controls to the view. contents() fills the artists block, stops there
// when only that is asked for, and otherwise goes on through header, file values, edit fields and
// save buttons. The flags worked out at its start decide what is enabled in all of them.
// editNotice() and neighbourSelectable() supply parts of the result, and goToNeighbour() applies
// the latter's rule again before it steps.
std::string trackPanelPrintf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// No value gives empty text while a stored 0 gives "0", so the two stay apart on screen, matching
// parseTrackNumberField(), which takes empty text as a cleared value.
std::string trackPanelNumber(const std::optional<std::int32_t>& value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string trackPanelFileName(const std::string& path)
{
    // Only '/' separates: "/music/a/song.flac" gives "song.flac", and a path ending in '/' gives
    // an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The first reason that holds wins, so a streaming track in the selection hides the count of
// shared-file tracks.
std::string TrackMetadataPresenter::editNotice() const
{
    // A row gone from the library says so elsewhere: the panel shows what it was.
    if (m_gone) return {};
    if (m_streamingTracks) return Util::localizedString("MetadataStreamingNotEditable");
    if (m_sharedFileTracks == 0) return {};
    // With three tracks selected, three shared ones take the "All" text, one takes "SomeOne", and
    // two take "Some" with "2" filled in. "AllOne" is left for a selection of a single track.
    if (m_sharedFileTracks == m_tracks.size())
        return Util::localizedString(m_sharedFileTracks == 1 ? "MetadataSharedFileAllOne" : "MetadataSharedFileAll");
    if (m_sharedFileTracks == 1) return Util::localizedString("MetadataSharedFileSomeOne");
    return Util::fillPlaceholders(Util::localizedString("MetadataSharedFileSome"), {std::to_string(m_sharedFileTracks)});
}

bool TrackMetadataPresenter::neighbourSelectable(bool next) const
{
    // The order matters: calling an empty std::function throws, so its presence is tested before
    // the call.
    return singleTrack() && canSelectNeighbour && canSelectNeighbour(next);
}

void TrackMetadataPresenter::goToNeighbour(bool next)
{
    // The list is asked again here because it may have changed since contents() last set the
    // buttons' enabled state.
    if (neighbourSelectable(next) && selectNeighbour) selectNeighbour(next);
}

TrackPanelContents TrackMetadataPresenter::contents(bool artistsOnly) const
{
    TrackPanelContents c;
    c.artistsOnly = artistsOnly;
    const bool single = singleTrack();
    const bool editable = canEdit();
    const bool radio = radioOrPodcast();
    // The stricter of the two flags. A radio or podcast item loses the fields tied to `personal`
    // but keeps those tied to `editable`: genre, album title, comment and, for one track, the
    // titles.
    const bool personal = editable && !radio;
    c.artists = m_editedArtists;
    c.artistsEnabled = personal;
    c.singleItem = single;
    for (const ArtistIdCard& card : m_editedArtists) {
        // The separator depends on the text so far, not on the position, so an empty first name
        // followed by "Ann" gives "Ann" without a leading comma.
        if (!c.headerArtists.empty()) c.headerArtists += ", ";
        c.headerArtists += card.name;
    }
    if (artistsOnly) return c;

    const Data::Track& track = m_editedTrack;
    const std::string several = Util::localizedString("MetadataMultipleValuesPlaceholder");
    const std::string na = Util::localizedString("MetadataNA");

    c.headerTrackTitle = track.title;
    c.artwork = m_artwork;
    c.blurHidden = m_artwork.empty();
    // Image bytes already in hand win over any promise of a cover. When no branch applies, the
    // struct's default, missingAlbum, stands.
    if (!m_artwork.empty()) {
        c.background = TrackPanelBackground::artwork;
    } else if (m_editedAlbum && m_editedAlbum->frontCoverImageId) {
        // A cover is on its way.
        c.background = TrackPanelBackground::unchanged;
    } else if (m_editedAlbum
               && (m_editedAlbum->type == Data::AlbumType::streaming
                   || m_editedAlbum->objectSource == Data::ObjectSource::streamingTemp)
               && !m_editedAlbum->imageUrl(400, 400).empty()) {
        c.background = TrackPanelBackground::unchanged;
    }
    c.headerAlbumTitle = m_editedAlbum ? m_editedAlbum->title : std::string();
    c.editNotice = editNotice();
    c.previousEnabled = neighbourSelectable(false);
    c.nextEnabled = neighbourSelectable(true);

    // The file tab: one track's values, the placeholder or nothing for several; NA stands for
    // a measurement one track lacks, never for a selection.
    c.fileName.text = single ? trackPanelFileName(m_locationText) : several;
    c.fileLocation.text = single ? m_locationText : several;
    c.showInFilesHidden = noLocalFile() || radio || m_locationText.empty();
    if (single) {
        c.fileType.text = m_formatLine;
        // Whole minutes, never folded into hours: 6,000 seconds are 100:00.
        const long long seconds = static_cast<long long>(track.totalTime);
        char duration[32];
        // 65 seconds give "01:05". Even the largest long long makes only 18 digits of minutes, so
        // the buffer holds every result.
        std::snprintf(duration, sizeof duration, "%02lld:%02lld", seconds / 60, seconds % 60);
        c.duration.text = duration;
        c.bitrate.text = std::to_string(static_cast<std::uint32_t>(track.bitrate)) + " kbps";
        // The test is for presence, not for zero: a measured gain of 0 shows as "0.0dB", not as
        // NA.
        c.replayGain.text = track.replayGain ? trackPanelPrintf("%.1fdB", *track.replayGain) : na;
        c.peak.text = track.replayGainPeak ? trackPanelPrintf("%.3f", *track.replayGainPeak) : na;
        c.dynamicRange.text = track.loudnessDR ? trackPanelPrintf("%.1fdB", *track.loudnessDR) : na;
        c.dr.text = track.drRating ? std::to_string(*track.drRating) : na;
    }
    for (TrackPanelField* row : {&c.duration, &c.bitrate, &c.replayGain, &c.peak, &c.dynamicRange, &c.dr})
        row->hidden = radio;
    c.recomputeReplayGain.hidden = radio;
    c.recomputeReplayGain.enabled = single && editable;

    // `name` must be one of the keys placeholder() knows, since that lookup alone tells a value
    // the tracks disagree on from one that is simply empty.
    auto text = [&](TrackPanelField& field, const std::optional<std::string>& value, const char* name, bool enabled) {
        field.text = value.value_or(std::string());
        field.placeholder = placeholder(name);
        field.enabled = enabled;
    };
    // Sets no placeholder, so a number the tracks disagree on shows as a plain empty field.
    auto number = [&](TrackPanelField& field, const std::optional<std::int32_t>& value) {
        field.text = trackPanelNumber(value);
        field.enabled = personal;
    };
    auto person = [&](TrackPanelField& field, const ArtistIdCard& card, const char* name) {
        field.text = card.name;
        field.placeholder = placeholder(name);
        field.enabled = personal;
    };
    if (single) {
        c.title.text = track.title;
        c.sortTitle.text = track.sortTitle;
    } else {
        // A title belongs to one track: the field takes none for several, and says why.
        c.title.placeholder = Util::localizedString("MetadataOneTitlePerTrack");
        c.sortTitle.placeholder = Util::localizedString("MetadataOneSortTitlePerTrack");
    }
    c.title.enabled = single && editable;
    c.sortTitle.enabled = single && editable;
    text(c.grouping, track.grouping, "grouping", personal);
    person(c.composer, m_editedComposer, "composer");
    text(c.genre, track.genre, "genre", editable);
    if (single) {
        number(c.trackNumber, track.trackNumber);
    } else {
        // Several tracks keep their own numbers: the field names none of them, takes none, and
        // says why.
        c.trackNumber.placeholder = Util::localizedString("MetadataOneNumberPerTrack");
        c.trackNumber.enabled = false;
    }
    number(c.trackCount, track.trackCount);
    number(c.discNumber, track.discNumber);
    number(c.discCount, track.discCount);
    number(c.year, track.year);
    number(c.bpm, track.bpm);
    // The field shows what ratingLevel() returns, not the stored rating itself.
    number(c.rating, ratingLevel(track.rating));
    person(c.soloist, m_editedSoloist, "soloist");
    person(c.conductor, m_editedConductor, "conductor");
    person(c.ensemble, m_editedEnsemble, "ensemble");
    text(c.instrument, track.instrument, "instrument", personal);
    text(c.style, track.style, "style", personal);
    text(c.period, track.period, "period", personal);
    // Taken from the edited album, not from the track record, so a newly chosen or typed album
    // shows here and in the header alike.
    c.albumTitle.text = m_editedAlbum ? m_editedAlbum->title : std::string();
    c.albumTitle.placeholder = placeholder("album");
    c.albumTitle.enabled = editable;
    text(c.comment, track.comment, "comment", editable);

    // Both values come from the same flag, so the buttons and the constraint that closes their gap
    // cannot disagree.
    c.saveButtonsShown = modified;
    c.noSaveConstraintPriority = modified ? 1 : 995;
    return c;
}

}  // namespace Corvelane::Controller
