// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/AlbumDetailsModel.h"

#include "foundation/images/ImageConversion.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/taglib/FileReplacement.h"
#include "presenters/metadata/AlbumFileTags.h"
#include "presenters/metadata/EditComparison.h"
#include "presenters/metadata/EditorPictures.h"
#include "presenters/metadata/JournalledTagSave.h"
#include "presenters/metadata/ReplayGainRecompute.h"
#include "presenters/metadata/SharedFileTracks.h"
#include "presenters/metadata/TechnicalText.h"

#include <cstring>

namespace Corvelane::Controller::Editor {

// Keeps an album twice, as the library holds it and as the user edits it, and saves the difference
// to the files' tags and then to the library. The setters change only the edited side, and a fresh
// comparison of the two sides decides whether there is anything to save. A save copies both sides
// into this struct on the calling thread, works from the copy on another one and posts its outcome
// back to the main thread. From its start to that outcome the busy flag holds off library changes,
// refills, reverts and arriving covers.
struct AlbumDetailsModel::SaveInputs {
    Data::LibraryDatabase* database = nullptr;
    Data::Album loaded;
    Data::Album edited;
    std::vector<ArtistCard> loadedCards;
    std::vector<ArtistCard> cards;
    // Set only when the cover was edited; without it the files keep the picture they have.
    std::optional<std::vector<std::uint8_t>> artwork;
    std::vector<Data::Track> tracks;
};

namespace {

Tags::SortableName sortable(const std::string& name, const std::string& sortName)
{
    Tags::SortableName pair;
    pair.name = name;
    // Only a sort name that differs from the name is written.
    if (!sortName.empty() && sortName != name) pair.sortName = sortName;
    return pair;
}

// What the user changed, and only that: every other field stays in each file as it is.
AlbumTagValues tagValues(const Data::Album& was, const Data::Album& now, const std::vector<ArtistCard>& loadedCards,
                         const std::vector<ArtistCard>& cards, const std::optional<std::vector<std::uint8_t>>& artwork)
{
    AlbumTagValues values;
    // A change of either title sends the title along: with only the sort title edited, the
    // unchanged title is in the values too.
    if (now.title != was.title || now.sortTitle != was.sortTitle) {
        values.title = now.title;
        // Typing a title fills the sort field with it: that is no sort title of the user's.
        if (now.sortTitle != was.sortTitle && now.sortTitle != now.title) values.typedSortTitle = now.sortTitle;
    }
    if (artistCardsDiffer(loadedCards, cards)) {
        // One changed card sends the whole list. With every card removed the list is present but
        // empty, which is not the same as an absent list, the sign of untouched artists.
        values.albumArtists.emplace();
        for (const ArtistCard& card : cards) {
            if (card.name.empty()) continue;
            values.albumArtists->push_back(sortable(card.name, card.sortName));
            bool loaded = false;
            // Here `was` is a loaded card and hides the album of that name. Only a card equal in
            // both name and sort name counts as loaded, so a card whose sort name alone was
            // changed counts as typed.
            for (const ArtistCard& was : loadedCards)
                loaded = loaded || (was.name == card.name && was.sortName == card.sortName);
            if (!loaded && values.albumArtists->back().sortName) values.albumArtistSortsTyped = true;
        }
    }
    if (now.rating != was.rating) {
        // The flag is needed beside the value because an empty rating is itself an edit: it tells
        // a cleared rating from an untouched one. The release date below works the same way.
        values.albumRatingChanged = true;
        values.albumRating = now.rating;
    }
    if (now.releaseDate != was.releaseDate || now.isReleaseDateYearOnly != was.isReleaseDateYearOnly) {
        values.releaseDateChanged = true;
        values.releaseDate = now.releaseDate;
        values.yearOnly = now.isReleaseDateYearOnly;
    }
    if (now.labelName != was.labelName) values.label = now.labelName;
    values.frontCover = artwork;
    return values;
}

// The album's files, and how many of its tracks have a file the save cannot reach.
std::vector<Data::RetaggedFile> albumFiles(std::vector<Data::Track>& tracks, int& unreachable)
{
    std::vector<Data::RetaggedFile> files;
    unreachable = 0;
    for (Data::Track& track : tracks) {
        // Radio and podcast entries count neither as files nor as unreachable, so they do not stop
        // a save.
        if (track.objectSource == Data::ObjectSource::radio || track.objectSource == Data::ObjectSource::podcast) continue;
        // A track without an id is passed over as well, since the list pairs each path with the id
        // of its library row.
        if (!track.track_id) continue;
        if (std::optional<std::string> location = track.fileLocation())
            files.push_back({*track.track_id, Util::fileUrlToPath(*location)});
        else
            ++unreachable;
    }
    return files;
}

std::vector<std::string> pathsOf(const std::vector<Data::RetaggedFile>& files)
{
    // The order is kept: path i belongs to file i of the list.
    std::vector<std::string> paths;
    for (const Data::RetaggedFile& file : files) paths.push_back(file.path);
    return paths;
}

}  // namespace

std::shared_ptr<AlbumDetailsModel> AlbumDetailsModel::create(Data::LibraryDatabase& database, UndoStack& undoStack,
                                                             const Data::Album& album, Data::PictureSource* pictures)
{
    std::shared_ptr<AlbumDetailsModel> model(new AlbumDetailsModel(database, undoStack, pictures));
    // The load asks for the cover through weak_from_this, which works only once a shared pointer
    // owns the model. That is why it runs here and not in the constructor.
    model->m_load(album);
    std::weak_ptr<AlbumDetailsModel> weak = model;
    // The listener holds the model weakly, so being registered with the database does not keep a
    // closed panel alive.
    model->m_listener = database.addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto alive = weak.lock()) alive->m_libraryChanged(changes);
    });
    return model;
}

AlbumDetailsModel::~AlbumDetailsModel()
{
    // Never waits for another thread: a save task may hold the last reference.
    m_database.removeChangeListener(m_listener);
}

void AlbumDetailsModel::m_libraryChanged(const Data::DbChangeSet& changes)
{
    // A running save owns the values; its end reloads them.
    if (m_busy.load() || !m_loaded.albumId) return;
    // Any change to tracks or artist links counts, whichever album it belongs to, while an album
    // row counts only when it is this one. For album 7, a change to row 9 of ALBUMS is ignored but
    // one to row 9 of TRACKS causes a reload.
    auto touches = [&](const std::vector<Data::DbChange>& list) {
        for (const Data::DbChange& change : list)
            if (change.table == "TRACKS" || change.table == "ALBUMS_ARTISTS"
                || (change.table == "ALBUMS" && change.rowid == *m_loaded.albumId))
                return true;
        return false;
    };
    if (!touches(changes.inserted) && !touches(changes.updated) && !touches(changes.deleted)) return;
    Data::Album stored(&m_database);
    const std::int64_t id = *m_loaded.albumId;
    if (!m_database.runSync([&] { return stored.load(id); })) {
        // The row can no longer be loaded: the panel keeps the values it shows but takes no more
        // edits.
        m_readOnly = true;
        if (onRefresh) onRefresh();
        return;
    }
    if (!modified) {
        m_load(stored);
    } else {
        // The user's edits stay; the counts, the format and the rest come from the library,
        // and the buttons follow what now differs.
        Data::Album edited = stored;
        edited.title = m_edited.title;
        edited.setSortTitle(m_edited.sortTitle);
        copyEditedFields(m_edited, edited);
        // Only the loaded side is replaced; the cards and the cover the user edited are not
        // touched.
        m_readLoaded(stored);
        m_edited = edited;
        // An edit can stop being one here: when the library now holds just what the user typed,
        // the two sides agree and the save buttons go off.
        m_updateModifiedState();
    }
    if (onRefresh) onRefresh();
}

AlbumDetailsModel::AlbumDetailsModel(Data::LibraryDatabase& database, UndoStack& undoStack,
                                     Data::PictureSource* pictures)
    : m_database(database), m_undoStack(undoStack), m_pictures(pictures),
      m_replayGainButton(albumReplayGainButtonState(true, 0.0f))
{
}

// Fills the loaded side alone, so that a library change can refresh it under the user's edits.
// m_load builds on it and resets the edited side too.
void AlbumDetailsModel::m_readLoaded(const Data::Album& album)
{
    m_loaded = album;
    m_loaded.database = &m_database;
    m_loadedCards.clear();
    for (const Data::Artist& artist : m_loaded.artists())
        m_loadedCards.push_back({artist.artist_id, artist.name, artist.sortName});
    const auto [count, seconds] = m_loaded.tracksCountAndDuration();
    m_trackCount = count;
    m_duration = seconds;
}

void AlbumDetailsModel::m_load(const Data::Album& album)
{
    m_readLoaded(album);
    // A streaming album has no files whose tags could take an edit: it is shown, not edited.
    if (m_loaded.service || m_loaded.objectSource == Data::ObjectSource::streamingTemp) m_readOnly = true;
    // Nor is an album holding a disc image's or a cue sheet's tracks: their one file's tags
    // and cover are every track's of it.
    if (!m_readOnly)
        for (const Data::Track& track : m_loaded.tracks())
            if (sharesItsFileWithOtherTracks(track)) {
                m_readOnly = true;
                break;
            }
    // Both sides start equal, so nothing counts as modified. The read-only mark is only ever
    // raised in this method, never lowered; a caller that changes albums clears it first.
    m_edited = m_loaded;
    m_cards = m_loadedCards;
    m_loadedArtwork.clear();
    // Until the answer comes, an empty loaded cover means not known yet rather than no cover.
    m_loadedArtworkKnown = false;
    m_editedArtwork.clear();
    m_artworkChosen = false;
    const bool was = modified;
    modified = false;
    // The buttons are told only when there were edits to drop, and after the flag is cleared, so
    // the callback reads the new state.
    if (was && onSaveButtons) onSaveButtons();
    m_requestArtwork();
}

void AlbumDetailsModel::m_requestArtwork()
{
    // Each request takes the next number, and an answer must carry the current one. If request 4
    // is for one album and request 5 for the next, a late answer to 4 finds 5 and is dropped.
    const std::uint64_t generation = ++m_artworkGeneration;
    EditorPictureSource source;
    source.streaming = m_loaded.service || m_loaded.objectSource == Data::ObjectSource::streamingTemp;
    if (source.streaming) source.serviceUrl = m_loaded.imageUrl(400, 400);
    source.imageId = m_loaded.frontCoverImageId;
    source.pictureKind = Data::ImageRecord::albumCover;
    // Only the answer to the latest request is taken.
    std::weak_ptr<AlbumDetailsModel> weak = weak_from_this();
    requestEditorPicture(m_database, m_pictures, source, [weak, generation](std::vector<std::uint8_t> bytes) {
        if (auto model = weak.lock()) model->m_artworkArrived(generation, std::move(bytes));
    });
}

void AlbumDetailsModel::m_artworkArrived(std::uint64_t generation, std::vector<std::uint8_t> bytes)
{
    // A save reads the artwork on its own thread; a stale answer belongs to another album.
    if (generation != m_artworkGeneration || m_busy.load()) return;
    m_loadedArtwork = std::move(bytes);
    // An empty answer counts as known too; from here on a chosen cover is compared with the loaded
    // bytes.
    m_loadedArtworkKnown = true;
    // A cover the user chose meanwhile stays what the panel shows and what a save writes.
    if (!m_artworkChosen) m_editedArtwork = m_loadedArtwork;
    m_updateModifiedState();
    if (onRefresh) onRefresh();
}

// Choosing the very bytes the album already has is no change, and without a choice the cover is
// never an edit, whatever the two buffers hold.
bool AlbumDetailsModel::m_artworkEdited() const
{
    // A cover deleted just after a save, before the saved cover came back, is still a change.
    return m_artworkChosen && (!m_loadedArtworkKnown || m_editedArtwork != m_loadedArtwork);
}

void AlbumDetailsModel::m_updateModifiedState()
{
    // The state is worked out afresh from all fields instead of being set by each edit, so typing
    // a value and then typing the old one back ends as unmodified. The callback runs only when the
    // answer flips, not at each keystroke.
    const bool now = albumFieldsDiffer(m_loaded, m_edited) || artistCardsDiffer(m_loadedCards, m_cards)
        || m_artworkEdited();
    if (now == modified) return;
    modified = now;
    if (onSaveButtons) onSaveButtons();
}

void AlbumDetailsModel::refillAlbum(const Data::Album& album)
{
    if (m_busy.load()) return;
    // Cleared before the load, which marks the new album read-only again if it has to. Edits to
    // the album shown before are dropped.
    m_readOnly = false;
    m_load(album);
    // Another album in the open panel: its button starts idle.
    showReplayGainButton(albumReplayGainButtonState(true, 0.0f));
}

bool AlbumDetailsModel::replayGainButtonHidden() const
{
    return m_loaded.objectSource == Data::ObjectSource::radio || m_loaded.objectSource == Data::ObjectSource::podcast;
}

void AlbumDetailsModel::showReplayGainButton(const ReplayGainButtonState& state)
{
    m_replayGainButton = state;
    if (onReplayGainButton) onReplayGainButton(state);
}

void AlbumDetailsModel::revert()
{
    if (m_busy.load()) return;
    m_edited = m_loaded;
    m_cards = m_loadedCards;
    // If the loaded cover has not arrived yet this is empty; with the choice withdrawn, the answer
    // then fills both sides.
    m_editedArtwork = m_loadedArtwork;
    m_artworkChosen = false;
    m_updateModifiedState();
    if (onRefresh) onRefresh();
}

std::string AlbumDetailsModel::technicalText() const
{
    return formatAlbumTechInfo(m_loaded.sampleRate, m_loaded.bitdepth, m_loaded.audioChannels,
                               static_cast<std::uint32_t>(m_loaded.mqa));
}

void AlbumDetailsModel::setTitle(const std::string& title)
{
    if (!m_editable()) return;
    m_edited.title = title;
    // The sort title follows the title, overwriting one typed earlier, so a caller setting both
    // must set the title first.
    m_edited.setSortTitle(title);
    m_updateModifiedState();
}

void AlbumDetailsModel::setSortTitle(const std::string& sortTitle)
{
    if (!m_editable()) return;
    m_edited.setSortTitle(sortTitle);
    m_updateModifiedState();
}

void AlbumDetailsModel::setLabel(const std::string& label)
{
    if (!m_editable()) return;
    m_edited.labelName = label;
    m_updateModifiedState();
}

void AlbumDetailsModel::setReleaseDate(std::optional<std::int64_t> date)
{
    if (!m_editable()) return;
    m_edited.releaseDate = date;
    // A date given as a value is a full date, even where the album had only a year before; text
    // goes through setReleaseDateText, which can yield a year alone.
    m_edited.isReleaseDateYearOnly = false;
    m_updateModifiedState();
}

void AlbumDetailsModel::setReleaseDateText(const std::string& text)
{
    if (!m_editable()) return;
    const TypedReleaseDate date = releaseDateFromFieldText(text);
    m_edited.releaseDate = date.seconds;
    m_edited.isReleaseDateYearOnly = date.yearOnly;
    m_updateModifiedState();
}

void AlbumDetailsModel::setStars(std::optional<int> stars)
{
    if (!m_editable()) return;
    // Ratings are stored in steps of 20 per star: 3 stars become 60 and 5 become 100. No stars
    // clears the rating instead of storing 0.
    m_edited.rating = stars ? std::optional<std::int32_t>(*stars * 20) : std::nullopt;
    m_updateModifiedState();
}

void AlbumDetailsModel::setArtists(std::vector<ArtistCard> cards)
{
    if (!m_editable()) return;
    // The list is taken as given: unlike addArtistCard, this neither looks up library artists nor
    // drops duplicates, and it does not ask for a refresh.
    m_cards = std::move(cards);
    m_updateModifiedState();
}

namespace {

// A card typed without an id is the library artist of exactly its name, when there is one.
ArtistCard linkedAlbumCard(Data::LibraryDatabase& database, ArtistCard card)
{
    // A card that has an id keeps all it came with. For one that is found by name, the library's
    // sort name replaces whatever the card carried.
    if (card.artistId || card.name.empty()) return card;
    if (const auto found = Data::Artist::findByName(database, card.name)) {
        card.artistId = found->artist_id;
        card.sortName = found->sortName;
    }
    return card;
}

}  // namespace

bool AlbumDetailsModel::addArtistCard(ArtistCard card)
{
    if (!m_editable() || card.name.empty()) return false;
    // Linked before the comparison, so a typed name is compared with the id and sort name the
    // library gives it. False means nothing was added: no editing allowed, an empty name or an
    // artist already listed.
    card = linkedAlbumCard(m_database, std::move(card));
    for (const ArtistCard& listed : m_cards)
        if (sameArtistCard(listed, card)) return false;
    m_cards.push_back(std::move(card));
    m_updateModifiedState();
    if (onRefresh) onRefresh();
    return true;
}

void AlbumDetailsModel::replaceArtistCardAt(std::size_t index, ArtistCard card)
{
    if (!m_editable() || index >= m_cards.size()) return;
    // The id and sort name belong to the artist of the old name. They must go before the lookup,
    // which leaves cards with an id alone and would tie the new name to the old artist.
    if (card.artistId && card.name != m_cards[index].name) {
        card.artistId.reset();
        card.sortName.clear();
    }
    card = linkedAlbumCard(m_database, std::move(card));
    bool listedElsewhere = false;
    for (std::size_t i = 0; i < m_cards.size(); ++i)
        if (i != index && sameArtistCard(m_cards[i], card)) listedElsewhere = true;
    // An emptied name removes the card, and so does a name listed at another place: with cards A
    // and B, renaming B to A leaves A alone.
    if (card.name.empty() || listedElsewhere)
        m_cards.erase(m_cards.begin() + static_cast<std::ptrdiff_t>(index));
    else
        m_cards[index] = std::move(card);
    m_updateModifiedState();
    if (onRefresh) onRefresh();
}

bool AlbumDetailsModel::removeArtistCardAt(std::size_t index)
{
    if (!m_editable()) return false;
    if (index < m_cards.size()) m_cards.erase(m_cards.begin() + static_cast<std::ptrdiff_t>(index));
    m_updateModifiedState();
    if (onRefresh) onRefresh();
    // Tells whether the list now differs from the loaded one, not whether a card went: removing a
    // card that was added a moment ago gives false. An index past the end removes nothing.
    return artistCardsDiffer(m_loadedCards, m_cards);
}

void AlbumDetailsModel::setArtwork(std::vector<std::uint8_t> bytes)
{
    if (!m_editable()) return;
    m_editedArtwork = std::move(bytes);
    // Set before the state is worked out, since without it the new bytes would not count as an
    // edit. It also keeps a loaded cover that arrives later from replacing them.
    m_artworkChosen = true;
    m_updateModifiedState();
}

void AlbumDetailsModel::save()
{
    // With nothing changed there is nothing to write: no file is opened, no undo recorded.
    if (m_readOnly || !modified || m_busy.exchange(true)) return;
    // The exchange stands last in the test above, so a call refused for another reason leaves the
    // busy flag clear, and a second call during a save finds it set and returns.
    saving = true;
    auto inputs = std::make_shared<SaveInputs>();
    inputs->database = &m_database;
    inputs->loaded = m_loaded;
    inputs->edited = m_edited;
    inputs->loadedCards = m_loadedCards;
    inputs->cards = m_cards;
    if (m_artworkEdited()) inputs->artwork = m_editedArtwork;
    // The tracks are read here, before the task starts, so the other thread needs nothing from the
    // model's own fields.
    inputs->tracks = m_loaded.tracks();
    if (onSaveProgress) onSaveProgress(0.0f);
    std::weak_ptr<AlbumDetailsModel> weak = weak_from_this();
    Dispatch::runAsync([weak, inputs] { runSaveTask(weak, inputs); });
}

void AlbumDetailsModel::runSaveTask(std::weak_ptr<AlbumDetailsModel> weak, std::shared_ptr<SaveInputs> inputs)
{
    // A panel closed before the task began writes nothing. Once past this point the task goes on
    // without the panel, and its posted steps do nothing if the model is gone.
    if (weak.expired()) return;
    // Each step runs on the main thread with a living model, the only way this task reaches the
    // model and its callbacks.
    auto post = [weak](auto step) {
        Dispatch::runOnMain([weak, step = std::move(step)]() mutable {
            if (auto model = weak.lock()) step(*model);
        });
    };
    int unreachable = 0;
    const std::vector<Data::RetaggedFile> retagged = albumFiles(inputs->tracks, unreachable);
    const std::vector<std::string> paths = pathsOf(retagged);
    // The album stands all or nothing, and its row is every track's: with a file out of reach
    // no file is written, so no track shows an album its file does not hold.
    if (unreachable > 0) {
        // The total counts both kinds: with 10 paths and 2 tracks out of reach it is 12, with one
        // error code for each of the 2.
        const std::string text = metadataNoneSavedErrorText(static_cast<int>(paths.size()) + unreachable, unreachable,
                                                            std::vector<int>(std::size_t(unreachable), kUnreachableFile));
        post([text](AlbumDetailsModel& model) { model.reportSaveErrors(text); });
        return;
    }
    // Artwork no decoder takes would fail the library step after the files took it: no file
    // is written then.
    if (inputs->artwork) {
        // The trial scaling works on a copy, so the files and the library get the bytes the user
        // chose.
        std::vector<std::uint8_t> probe = *inputs->artwork;
        if (!Util::scaleImageData(probe, 600, 0.8f)) {
            const std::string text = metadataPictureErrorText(static_cast<int>(paths.size()));
            post([text](AlbumDetailsModel& model) { model.reportSaveErrors(text); });
            return;
        }
    }
    const auto written = [post](std::size_t done, std::size_t total) {
        // 3 of 12 files give 0.25; with no files to write the share is 1, which avoids dividing by
        // zero.
        const float share = total > 0 ? float(done) / float(total) : 1.0f;
        post([share](AlbumDetailsModel& model) {
            // Checked when the step runs, not when it is posted: a step that comes after the save
            // ended must not bring the progress display back.
            if (model.m_busy.load() && model.onSaveProgress) model.onSaveProgress(share);
        });
    };
    Data::LibraryDatabase& database = *inputs->database;
    const AlbumTagValues values =
        tagValues(inputs->loaded, inputs->edited, inputs->loadedCards, inputs->cards, inputs->artwork);
    // Declared outside the two steps below because the library step fills it and the undo needs it
    // after both are done.
    AlbumEditRecord record;
    JournalledTagSave save = saveTagsJournalled(
        database, paths, true,
        [&](Data::TagSaveJournal* journal) {
            AlbumFileWrite files = writeAlbumFileTags(paths, values, written, journal);
            logMessage("Album save: " + std::to_string(paths.size() - std::size_t(files.failures)) + " of "
                           + std::to_string(paths.size()) + " files written",
                       files.failures > 0 ? Util::LogWarning : Util::LogInfo);
            return files;
        },
        [&](const AlbumFileWrite&, const Data::TagSaveJournal* journal) {
            return saveAlbumToLibrary(database, inputs->edited, inputs->cards, inputs->artwork, record, journal,
                                      retagged);
        });
    if (!save.saved()) {
        const std::string text = tagSaveErrorText(save);
        post([text](AlbumDetailsModel& model) { model.reportSaveErrors(text); });
        return;
    }
    logMessage("Album save: the library took the album's changes", Util::LogInfo);
    // The library step has filled the rest; the files' earlier tags and the file list join it
    // before the record moves to the main thread for the undo.
    record.tagsBefore = std::move(save.files.tagsBefore);
    record.retaggedFiles = retagged;
    post([record = std::move(record)](AlbumDetailsModel& model) mutable { model.finishSave(std::move(record)); });
}

void AlbumDetailsModel::reportSaveErrors(const std::string& text)
{
    // The flags are cleared before the callbacks, so these find a model that is no longer saving.
    // The edits and the modified state stay, and the user can save again.
    m_busy = false;
    saving = false;
    if (onSaveProgress) onSaveProgress(std::nullopt);
    if (onSaveEnded) onSaveEnded(text);
    if (onSaveError) onSaveError(text);
}

void AlbumDetailsModel::finishSave(AlbumEditRecord record)
{
    // Read before the record is moved into the undo stack.
    const std::optional<std::int64_t> shownId = record.savedAlbumId;
    pushAlbumEditUndo(m_undoStack, std::move(record), onSaveError);
    m_busy = false;
    saving = false;
    if (onSaveProgress) onSaveProgress(std::nullopt);
    if (onSaveEnded) onSaveEnded({});
    Data::Album reloaded(&m_database);
    // The busy flag is already clear here, as it must be: the load asks for the cover, and an
    // answer arriving during a save is thrown away.
    if (shownId && m_database.runSync([&] { return reloaded.load(*shownId); })) m_load(reloaded);
    // Needed when there is no saved id or the reload failed, because then no load has cleared it.
    modified = false;
    if (onRefresh) onRefresh();
    if (afterSave) afterSave();
}

}  // namespace Corvelane::Controller::Editor
