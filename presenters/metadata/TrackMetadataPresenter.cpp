// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/TrackMetadataPresenter.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/text/TextFolding.h"
#include "foundation/util/Paths.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/ReplayGainRecompute.h"
#include "presenters/metadata/SharedFileTracks.h"
#include "presenters/metadata/TechnicalText.h"

#include <algorithm>
#include <exception>

namespace Corvelane::Controller {

bool sameArtistPerson(const ArtistIdCard& a, const ArtistIdCard& b)
{
    if (a.id && b.id) return *a.id == *b.id;
    if (!a.id && !b.id) return a.name == b.name;
    return false;
}

std::optional<std::size_t> findArtistCard(const std::vector<ArtistIdCard>& cards, const ArtistIdCard& sought)
{
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (sought.id) {
            if (cards[i].id && *cards[i].id == *sought.id) return i;
        } else if (!cards[i].id && cards[i].name == sought.name) {
            return i;
        }
    }
    return std::nullopt;
}

bool sameArtistCards(const std::vector<ArtistIdCard>& a, const std::vector<ArtistIdCard>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameArtistPerson(a[i], b[i])) return false;
    return true;
}

std::optional<std::optional<std::int32_t>> parseTrackNumberField(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::optional<std::optional<std::int32_t>>(std::in_place);
    std::size_t last = text.find_last_not_of(" \t");
    std::int64_t value = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483647) return std::nullopt;
    }
    return std::optional<std::int32_t>{static_cast<std::int32_t>(value)};
}

namespace {

const char* const trackEditorPlaceholderKey = "MetadataMultipleValuesPlaceholder";

bool trackEditorIsLibraryType(const Data::Track& track)
{
    return track.type == Data::TrackType::libraryTrack || track.type == Data::TrackType::libraryReference;
}

bool trackEditorIsRadioOrPodcast(const Data::Track& track)
{
    return track.objectSource == Data::ObjectSource::radio || track.objectSource == Data::ObjectSource::podcast;
}

// Every track holds what `first` holds: the same presence, the same bytes.
template <typename Field>
bool trackEditorAllAgree(const std::vector<Data::Track>& tracks, const Data::Track& first, Field field)
{
    for (const Data::Track& track : tracks)
        if (!(track.*field == first.*field)) return false;
    return true;
}

// The name of the artist among the track's artists whose id is `id`.
std::string trackEditorRoleName(Data::Track& track, const std::optional<std::int64_t>& id)
{
    if (!id) return {};
    if (auto artists = track.artists())
        for (const Data::Artist& artist : *artists)
            if (artist.artist_id == id) return artist.name;
    return {};
}

}  // namespace

std::shared_ptr<TrackMetadataPresenter> TrackMetadataPresenter::create(Data::LibraryDatabase& database,
                                                                       std::vector<Data::Track> tracks,
                                                                       Data::PictureSource* pictures)
{
    std::shared_ptr<TrackMetadataPresenter> presenter(new TrackMetadataPresenter(database, pictures));
    presenter->m_tracks = std::move(tracks);
    presenter->m_registerChangeListener();
    presenter->reload(true);
    return presenter;
}

TrackMetadataPresenter::TrackMetadataPresenter(Data::LibraryDatabase& database, Data::PictureSource* pictures)
    : m_database(database), m_pictures(pictures)
{
}

TrackMetadataPresenter::~TrackMetadataPresenter()
{
    // Never waits for another thread: a save task may hold the last reference.
    if (m_listener) m_database.removeChangeListener(*m_listener);
}

void TrackMetadataPresenter::setView(TrackPanelView* view)
{
    m_view = view;
    m_showSaveButtons();
    m_fillView(false);
}

void TrackMetadataPresenter::m_fillView(bool artistsOnly)
{
    if (m_view) m_view->fill(contents(artistsOnly));
}

void TrackMetadataPresenter::m_registerChangeListener()
{
    if (m_listener) {
        m_database.removeChangeListener(*m_listener);
        m_listener.reset();
    }
    const bool anyLocal = std::any_of(m_tracks.begin(), m_tracks.end(),
                                      [](const Data::Track& track) { return !track.service; });
    if (!anyLocal) return;
    std::weak_ptr<TrackMetadataPresenter> weak = weak_from_this();
    m_listener = m_database.addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto alive = weak.lock()) alive->m_libraryChanged(changes);
    });
}

void TrackMetadataPresenter::m_libraryChanged(const Data::DbChangeSet& changes)
{
    if (m_busy.load()) return;
    auto shown = [&](const Data::DbChange& change) {
        std::string table = change.table;
        std::transform(table.begin(), table.end(), table.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (table != "tracks") return false;
        return std::any_of(m_tracks.begin(), m_tracks.end(), [&](const Data::Track& track) {
            return !track.service && track.track_id && *track.track_id == change.rowid;
        });
    };
    const bool touched = std::any_of(changes.deleted.begin(), changes.deleted.end(), shown)
        || std::any_of(changes.updated.begin(), changes.updated.end(), shown);
    if (!touched) return;
    if (!modified) {
        reload(true);
        return;
    }
    // The user's edits stay over the tracks' new rows; the buttons follow what now differs.
    // The view is filled once, with the edits: a fill with the rows alone in between would
    // write the stored values over the fields being typed in.
    Data::Track editedTrack = m_editedTrack;
    auto artists = m_editedArtists;
    auto composer = m_editedComposer, soloist = m_editedSoloist;
    auto conductor = m_editedConductor, ensemble = m_editedEnsemble;
    auto album = m_editedAlbum;
    auto artwork = m_artwork;
    const std::uint64_t generation = m_artworkGeneration;
    if (!m_readTracks(true)) return;
    m_editedTrack = std::move(editedTrack);
    m_editedArtists = std::move(artists);
    m_editedComposer = composer;
    m_editedSoloist = soloist;
    m_editedConductor = conductor;
    m_editedEnsemble = ensemble;
    m_editedAlbum = std::move(album);
    // The artwork shown is the edited album's, whose request is the one kept.
    m_artwork = std::move(artwork);
    m_artworkGeneration = generation;
    updateModifiedState();
    m_fillView(false);
}

void TrackMetadataPresenter::showReplayGainButton(const ReplayGainButtonState& state)
{
    if (m_view) m_view->showReplayGainButton(state);
}

void TrackMetadataPresenter::refillTracks(const std::vector<Data::Track>& tracks)
{
    if (tracks.empty()) return;
    // A computation for the previous selection goes on, but the button is the new track's.
    showReplayGainButton(replayGainButtonState(true, 0.0f));
    if (m_busy.load()) {
        // Shown once the save has ended.
        m_pendingSelection = tracks;
        return;
    }
    m_tracks = tracks;
    m_registerChangeListener();
    m_clearSaveReport();
    reload(true);
}

void TrackMetadataPresenter::reload(bool fromDatabase)
{
    if (!m_readTracks(fromDatabase)) return;
    const bool was = modified;
    modified = false;
    if (was) m_showSaveButtons();
    m_fillView(false);
}

bool TrackMetadataPresenter::m_readTracks(bool fromDatabase)
{
    if (m_busy.load() || m_tracks.empty()) return false;
    if (!m_listener) m_registerChangeListener();
    // The edited record, the location and the merged values: the people, album and cover
    // they name are read from the library.
    auto fill = [this] {
        m_editedTrack = m_tracks.front();
        if (singleTrack()) {
            Data::Track& track = m_editedTrack;
            if (std::optional<std::string> location = track.fileLocation())
                m_locationText = trackEditorIsRadioOrPodcast(track) ? *location : Util::fileUrlToPath(*location);
            else
                m_locationText = track.locationRelPath;
        }
        m_merge();
    };
    if (fromDatabase) {
        ++m_reloads;
        m_canEdit = true;
        m_sharedFileTracks = 0;
        m_streamingTracks = false;
        m_noLocalFile = false;
        m_radioOrPodcast = false;
        m_gone = false;
        // Every row, and what the merge reads, in one visit to the database thread rather than
        // one per track and per record; the main thread waits, so the records stay its own.
        m_database.runSync([this, &fill] {
            bool albumReadWithRow = false;
            for (Data::Track& track : m_tracks) {
                if (trackEditorIsLibraryType(track) && track.track_id) {
                    track.database = &m_database;
                    // A track deleted meanwhile is shown as it was, and no longer edited. The
                    // first track's album, which the merge shows, comes with its row.
                    const bool first = &track == &m_tracks.front();
                    if (!(first ? track.reloadWithAlbum(*track.track_id) : track.reload(*track.track_id)))
                        m_gone = true;
                    albumReadWithRow = albumReadWithRow || first;
                    if (Editor::sharesItsFileWithOtherTracks(track)) ++m_sharedFileTracks;
                    if (track.objectSource == Data::ObjectSource::streamingTemp) {
                        m_canEdit = false;
                        m_streamingTracks = true;
                    }
                    if (trackEditorIsRadioOrPodcast(track)) {
                        m_radioOrPodcast = true;
                        m_noLocalFile = true;
                    } else if (track.objectSource == Data::ObjectSource::streamingTemp) {
                        m_noLocalFile = true;
                    }
                }
                if (track.service) {
                    m_canEdit = false;
                    m_streamingTracks = true;
                    m_noLocalFile = true;
                }
            }
            // The save writes every other track's file and leaves the shared ones alone; a
            // selection of shared files alone has nothing a save could write.
            if (m_sharedFileTracks == m_tracks.size()) m_canEdit = false;
            fill();
            // Only the edited record keeps the album read with the row: a save reads the
            // albums of the selection's library records afresh.
            if (albumReadWithRow) m_tracks.front().albumCache.reset();
        });
    } else {
        fill();
    }
    // Text work needs no database: it is done after the visit, and only when the values it
    // describes changed (most reloads read the same track again).
    if (singleTrack()) {
        const Data::Track& track = m_editedTrack;
        FormatLineInputs inputs{track.fileType, track.sampleRate, track.bitdepth, track.audioChannels, track.mqa};
        if (inputs != m_formatLineInputs) {
            m_formatLine = Editor::formatTrackTechInfo(track.fileType, track.sampleRate, track.bitdepth,
                                                       track.audioChannels, track.mqa);
            m_formatLineInputs = std::move(inputs);
        }
    }
    return true;
}

void TrackMetadataPresenter::m_merge()
{
    m_disagreeing.clear();
    Data::Track& first = m_editedTrack;
    auto text = [&](std::optional<std::string> Data::Track::*field, const char* name) {
        if (trackEditorAllAgree(m_tracks, first, field)) return;
        (first.*field).reset();
        m_disagreeing.push_back(name);
    };
    auto role = [&](std::optional<std::int64_t> Data::Track::*field, const char* name, bool composerRole,
                    ArtistIdCard& loaded, ArtistIdCard& edited) {
        loaded = {};
        if (!trackEditorAllAgree(m_tracks, first, field)) {
            m_disagreeing.push_back(name);
        } else if (first.*field) {
            loaded.id = first.*field;
            loaded.name = composerRole ? first.composerName().value_or("") : trackEditorRoleName(first, first.*field);
        }
        edited = loaded;
    };
    auto number = [&](std::optional<std::int32_t> Data::Track::*field, bool needs,
                      std::optional<std::int32_t> Data::Track::*needed) {
        bool keep = trackEditorAllAgree(m_tracks, first, field);
        if (needs)
            keep = keep && std::all_of(m_tracks.begin(), m_tracks.end(),
                                       [&](const Data::Track& track) { return (track.*needed).has_value(); });
        if (!keep) (first.*field).reset();
    };

    text(&Data::Track::grouping, "grouping");
    m_loadedArtists.clear();
    if (!trackEditorAllAgree(m_tracks, first, &Data::Track::artists_ids)) {
        m_disagreeing.push_back("artists");
    } else if (auto artists = first.artists()) {
        for (const Data::Artist& artist : *artists) m_loadedArtists.push_back({artist.artist_id, artist.name, artist.sortName});
    }
    m_editedArtists = m_loadedArtists;
    role(&Data::Track::composer_id, "composer", true, m_loadedComposer, m_editedComposer);
    text(&Data::Track::genre, "genre");
    number(&Data::Track::trackCount, true, &Data::Track::trackNumber);
    number(&Data::Track::discNumber, false, nullptr);
    number(&Data::Track::discCount, true, &Data::Track::discNumber);
    number(&Data::Track::year, false, nullptr);
    number(&Data::Track::bpm, false, nullptr);
    number(&Data::Track::rating, false, nullptr);
    role(&Data::Track::soloist_id, "soloist", false, m_loadedSoloist, m_editedSoloist);
    role(&Data::Track::conductor_id, "conductor", false, m_loadedConductor, m_editedConductor);
    role(&Data::Track::ensemble_id, "ensemble", false, m_loadedEnsemble, m_editedEnsemble);
    text(&Data::Track::instrument, "instrument");
    text(&Data::Track::style, "style");
    text(&Data::Track::period, "period");
    m_loadedAlbum.reset();
    if (!trackEditorAllAgree(m_tracks, first, &Data::Track::album_id))
        m_disagreeing.push_back("album");
    else
        m_loadedAlbum = first.album();
    m_editedAlbum = m_loadedAlbum;
    m_requestArtwork(m_loadedAlbum);
    text(&Data::Track::comment, "comment");
}

std::string TrackMetadataPresenter::placeholder(const std::string& field) const
{
    if (std::find(m_disagreeing.begin(), m_disagreeing.end(), field) == m_disagreeing.end()) return {};
    return Util::localizedString(trackEditorPlaceholderKey);
}

void TrackMetadataPresenter::m_requestArtwork(const std::optional<Data::Album>& album)
{
    // Only the answer to the latest request is taken: a late cover of an album no longer
    // chosen is dropped.
    const std::uint64_t generation = ++m_artworkGeneration;
    m_artwork.clear();
    if (!album) return;
    // Nothing could answer: no source for an address, no cover stored in the library.
    if (m_noLocalFile ? !m_pictures : !album->frontCoverImageId) return;
    std::weak_ptr<TrackMetadataPresenter> weak = weak_from_this();
    Data::ImageDataCallback arrived = [weak, generation](bool success, Data::ImageBytes bytes) {
        std::vector<std::uint8_t> data;
        if (Data::isPicture(success, bytes)) data = *bytes;
        Dispatch::runOnMain([weak, generation, data = std::move(data)]() mutable {
            if (auto presenter = weak.lock()) presenter->m_artworkArrived(generation, std::move(data));
        });
    };
    if (m_noLocalFile) {
        const std::string url = album->imageUrl(400, 400);
        if (!url.empty()) m_pictures->fetch(url, std::move(arrived));
        return;
    }
    Data::ImageRecord image(m_database);
    if (!image.load(*album->frontCoverImageId)) return;
    image.requestData(600, 600, m_pictures, Data::ImageRecord::albumCover, std::move(arrived));
}

void TrackMetadataPresenter::m_artworkArrived(std::uint64_t generation, std::vector<std::uint8_t> bytes)
{
    if (generation != m_artworkGeneration) return;
    m_artwork = std::move(bytes);
    m_fillView(false);
}

void TrackMetadataPresenter::updateModifiedState()
{
    const Data::Track& edited = m_editedTrack;
    const Data::Track& first = m_tracks.front();
    // A field the tracks disagree on is absent after the merge and then counts only once a
    // value is typed; one they agree on counts when it differs from the first track's.
    auto optionalDiffers = [&](auto Data::Track::*field) {
        if (!trackEditorAllAgree(m_tracks, first, field)) return (edited.*field).has_value();
        return !(edited.*field == first.*field);
    };
    auto singleDiffers = [&](auto Data::Track::*field) { return singleTrack() && !(edited.*field == first.*field); };
    auto albumDiffers = [&] {
        if (m_loadedAlbum.has_value() != m_editedAlbum.has_value()) return true;
        return m_loadedAlbum && !m_loadedAlbum->isSameAlbum(*m_editedAlbum);
    };
    const bool now = singleDiffers(&Data::Track::title) || singleDiffers(&Data::Track::sortTitle)
        || optionalDiffers(&Data::Track::grouping) || !sameArtistCards(m_loadedArtists, m_editedArtists)
        || !sameArtistPerson(m_loadedComposer, m_editedComposer) || optionalDiffers(&Data::Track::genre)
        || singleDiffers(&Data::Track::trackNumber) || optionalDiffers(&Data::Track::trackCount)
        || optionalDiffers(&Data::Track::discNumber) || optionalDiffers(&Data::Track::discCount)
        || optionalDiffers(&Data::Track::year) || optionalDiffers(&Data::Track::bpm)
        || optionalDiffers(&Data::Track::rating) || !sameArtistPerson(m_loadedSoloist, m_editedSoloist)
        || !sameArtistPerson(m_loadedConductor, m_editedConductor)
        || !sameArtistPerson(m_loadedEnsemble, m_editedEnsemble) || optionalDiffers(&Data::Track::instrument)
        || optionalDiffers(&Data::Track::style) || optionalDiffers(&Data::Track::period) || albumDiffers()
        || optionalDiffers(&Data::Track::comment);
    if (now == modified) return;
    modified = now;
    if (modified) m_clearSaveReport();
    m_showSaveButtons();
}

void TrackMetadataPresenter::m_clearSaveReport()
{
    if (!m_reportShown) return;
    m_reportShown = false;
    if (m_view) m_view->showSaveReport({});
}

void TrackMetadataPresenter::m_markModified()
{
    m_clearSaveReport();
    const bool was = modified;
    modified = true;
    if (!was) m_showSaveButtons();
}

void TrackMetadataPresenter::m_showSaveButtons()
{
    if (m_view) m_view->showSaveButtons(modified, modified ? 1 : 995);
}

void TrackMetadataPresenter::editTrack(const std::function<void(Data::Track&)>& edit)
{
    if (!m_editable() || !canEdit()) return;
    const std::optional<std::int32_t> trackNumber = m_editedTrack.trackNumber;
    edit(m_editedTrack);
    // Several tracks keep their own numbers: the field is not theirs to share.
    if (!singleTrack()) m_editedTrack.trackNumber = trackNumber;
    updateModifiedState();
}

void TrackMetadataPresenter::setComposer(const ArtistIdCard& card)
{
    if (!m_editable()) return;
    if (card.name == m_editedComposer.name) {
        updateModifiedState();
        return;
    }
    m_editedComposer = card;
    if (sameArtistPerson(m_editedComposer, m_loadedComposer))
        updateModifiedState();
    else
        m_markModified();
}

void TrackMetadataPresenter::m_setRole(ArtistIdCard& edited, const ArtistIdCard& loaded, const ArtistIdCard& card)
{
    if (!m_editable()) return;
    if (card.name == edited.name) {
        updateModifiedState();
        return;
    }
    const ArtistIdCard previous = edited;
    edited = card;
    // A previous person that was no one (an empty name) never stood in the list.
    if (!previous.name.empty() || previous.id)
        if (auto at = findArtistCard(m_editedArtists, previous))
            m_editedArtists.erase(m_editedArtists.begin() + static_cast<std::ptrdiff_t>(*at));
    // A cleared person joins nothing: no card with an empty name is ever listed.
    if (!card.name.empty()) {
        const bool listed = std::any_of(m_editedArtists.begin(), m_editedArtists.end(),
                                        [&](const ArtistIdCard& c) { return c.name == card.name; });
        if (!listed) m_editedArtists.push_back(card);
    }
    m_sortArtists();
    if (sameArtistPerson(edited, loaded))
        updateModifiedState();
    else
        m_markModified();
    m_fillView(true);
}

void TrackMetadataPresenter::setSoloist(const ArtistIdCard& card) { m_setRole(m_editedSoloist, m_loadedSoloist, card); }
void TrackMetadataPresenter::setConductor(const ArtistIdCard& card)
{
    m_setRole(m_editedConductor, m_loadedConductor, card);
}
void TrackMetadataPresenter::setEnsemble(const ArtistIdCard& card)
{
    m_setRole(m_editedEnsemble, m_loadedEnsemble, card);
}

void TrackMetadataPresenter::m_sortArtists()
{
    auto rank = [&](const ArtistIdCard& card) {
        if (card.name == m_editedSoloist.name) return 0;
        if (card.name == m_editedConductor.name) return 1;
        if (card.name == m_editedEnsemble.name) return 2;
        return 3;
    };
    const Platform::IcuCollator* collator = m_database.sortCollator();
    struct Keyed {
        int rank;
        std::string key;
        ArtistIdCard card;
    };
    std::vector<Keyed> keyed;
    for (ArtistIdCard& card : m_editedArtists) {
        const int r = rank(card);
        keyed.push_back({r, r == 3 && !card.sortName.empty() ? Util::collationKey(card.sortName, collator) : std::string(),
                         std::move(card)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.rank == 3 && a.key < b.key;
    });
    m_editedArtists.clear();
    for (Keyed& k : keyed) m_editedArtists.push_back(std::move(k.card));
}

void TrackMetadataPresenter::setArtists(std::vector<ArtistIdCard> cards)
{
    if (!m_editable()) return;
    // A card with an empty name is no artist.
    cards.erase(std::remove_if(cards.begin(), cards.end(), [](const ArtistIdCard& c) { return c.name.empty(); }),
                cards.end());
    m_editedArtists = std::move(cards);
    updateModifiedState();
    m_fillView(true);
}

void TrackMetadataPresenter::removeArtistAt(std::size_t index)
{
    if (!m_editable()) return;
    if (index < m_editedArtists.size()) m_editedArtists.erase(m_editedArtists.begin() + static_cast<std::ptrdiff_t>(index));
    if (sameArtistCards(m_editedArtists, m_loadedArtists)) {
        updateModifiedState();
        m_fillView(true);
        return;
    }
    for (ArtistIdCard* person : {&m_editedSoloist, &m_editedConductor, &m_editedEnsemble})
        if (!person->name.empty() && !findArtistCard(m_editedArtists, *person)) *person = {};
    m_markModified();
    m_fillView(true);
}

void TrackMetadataPresenter::setAlbum(std::int64_t albumId, bool chooseExisting, const std::string& title)
{
    if (!m_editable()) return;
    m_editedAlbum.emplace(&m_database);
    if (chooseExisting) {
        Data::Album& album = *m_editedAlbum;
        m_database.runSync([&] { return album.load(albumId); });
        // An unknown id keeps the defaults of a new album.
        if (!album.albumId) m_editedAlbum.emplace(&m_database);
        m_requestArtwork(m_editedAlbum);
    } else {
        m_editedAlbum->title = title;
        m_editedAlbum->setSortTitle(title);
        m_requestArtwork(std::nullopt);
    }
    if (m_loadedAlbum && m_loadedAlbum->isSameAlbum(*m_editedAlbum))
        updateModifiedState();
    else
        m_markModified();
}

void TrackMetadataPresenter::save()
{
    if (m_busy.exchange(true)) return;
    saving = true;
    if (m_view) m_view->showSaveProgress(0.0f);
    // The task works on these copies alone: the presenter may change or go meanwhile.
    auto copies = std::make_shared<EditCopies>();
    copies->selection = m_tracks;
    copies->editedTrack = m_editedTrack;
    copies->loadedArtists = m_loadedArtists;
    copies->editedArtists = m_editedArtists;
    copies->loadedComposer = m_loadedComposer;
    copies->editedComposer = m_editedComposer;
    copies->loadedSoloist = m_loadedSoloist;
    copies->editedSoloist = m_editedSoloist;
    copies->loadedConductor = m_loadedConductor;
    copies->editedConductor = m_editedConductor;
    copies->loadedEnsemble = m_loadedEnsemble;
    copies->editedEnsemble = m_editedEnsemble;
    copies->loadedAlbum = m_loadedAlbum;
    copies->editedAlbum = m_editedAlbum;
    // A selection that may not be edited (or whose rows are gone) writes nothing; the save
    // still completes, so whoever waits for it goes on.
    SaveWork work = canEdit() ? saveWork : SaveWork();
    std::weak_ptr<TrackMetadataPresenter> weak = weak_from_this();
    Dispatch::runAsync([weak, copies, work] {
        auto progress = [weak](float share) {
            Dispatch::runOnMain([weak, share] {
                auto presenter = weak.lock();
                if (presenter && presenter->m_busy.load() && presenter->m_view)
                    presenter->m_view->showSaveProgress(std::clamp(share, 0.0f, 1.0f));
            });
        };
        SaveOutcome outcome;
        try {
            if (work) outcome = work(*copies, progress);
        } catch (const std::exception& e) {
            outcome = {};
            outcome.error = e.what();
            if (outcome.error.empty()) outcome.error = "save failed";
        } catch (...) {
            outcome = {};
            outcome.error = "save failed";
        }
        Dispatch::runOnMain([weak, outcome = std::move(outcome)]() mutable {
            if (auto presenter = weak.lock())
                presenter->m_finishSave(std::move(outcome));
            else if (outcome.registerUndo)
                // The files and rows were written: their undo outlives the panel.
                outcome.registerUndo();
        });
    });
}

void TrackMetadataPresenter::m_finishSave(SaveOutcome outcome)
{
    // The work has ended, its clean-up included: an Undo chosen from now on finds the files
    // and rows settled.
    if (outcome.registerUndo) outcome.registerUndo();
    m_busy.store(false);
    saving = false;
    modified = false;
    m_showSaveButtons();
    if (m_view) {
        m_view->showSaveProgress(std::nullopt);
        // A save that left a file unwritten is told by its failure, or its report, never as saved.
        m_view->showSaveEnded(!outcome.error.empty() ? outcome.error : outcome.report);
        if (!outcome.error.empty()) m_view->showMessage(outcome.error);
        // A report of the selection saved: a selection made meanwhile is another one.
        if (!outcome.report.empty() && !m_pendingSelection) {
            m_view->showSaveReport(outcome.report);
            m_reportShown = true;
        }
    }
    if (m_pendingSelection) {
        m_tracks = std::move(*m_pendingSelection);
        m_pendingSelection.reset();
        m_clearSaveReport();
        m_registerChangeListener();
    }
    reload(true);
    if (afterSave) {
        auto next = std::move(afterSave);
        afterSave = nullptr;
        next();
    }
}

}  // namespace Corvelane::Controller
