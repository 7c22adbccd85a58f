// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/ArtistDetailsModel.h"

#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "presenters/metadata/EditComparison.h"
#include "presenters/metadata/EditorPictures.h"
#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Controller::Editor {

// Keeps two copies of an artist, the loaded one and the edited one, each with its picture bytes,
// and derives `modified` by comparing them. Setters and library changes alter the copies on the
// main thread. save() hands copies to a pool thread, and finishSave() comes back on the main
// thread to report, push the undo entry and reload the row. While `m_busy` is set, edits, reverts,
// refills, library changes and arriving pictures are ignored. Pictures arrive asynchronously,
// matched to their request by a generation number. Callbacks hold weak pointers, and loading needs
// weak_from_this(), so m_load() must run after the shared pointer exists, not in the constructor.
std::shared_ptr<ArtistDetailsModel> ArtistDetailsModel::create(Data::LibraryDatabase& database, UndoStack& undoStack,
                                                               const Data::Artist& artist, Data::PictureSource* pictures)
{
    std::shared_ptr<ArtistDetailsModel> model(new ArtistDetailsModel(database, undoStack, pictures));
    model->m_load(artist);
    std::weak_ptr<ArtistDetailsModel> weak = model;
    model->m_listener = database.addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto alive = weak.lock()) alive->m_libraryChanged(changes);
    });
    return model;
}

ArtistDetailsModel::ArtistDetailsModel(Data::LibraryDatabase& database, UndoStack& undoStack,
                                       Data::PictureSource* pictures)
    : m_database(database), m_undoStack(undoStack), m_pictures(pictures)
{
}

ArtistDetailsModel::~ArtistDetailsModel()
{
    // Never waits for another thread: a save task may hold the last reference.
    m_database.removeChangeListener(m_listener);
}

// Makes `artist` the new baseline and drops every edit, a chosen picture included. The picture
// bytes stay empty until the request made at the end is answered. It does not call `onRefresh`
// itself.
void ArtistDetailsModel::m_load(const Data::Artist& artist)
{
    m_loaded = artist;
    m_loaded.database = &m_database;
    m_edited = m_loaded;
    m_loadedPicture.clear();
    m_editedPicture.clear();
    m_pictureChosen = false;
    // The flag is cleared before the callback runs, so a handler that reads `modified` sees the
    // new state, and a model that had no edits stays quiet.
    const bool was = modified;
    modified = false;
    if (was && onSaveButtons) onSaveButtons();
    m_requestPicture();
}

void ArtistDetailsModel::m_requestPicture()
{
    // Raising the number invalidates any request still under way: if request 1 is pending when
    // request 2 starts, answer 1 arrives with generation 1 against 2 and is dropped.
    const std::uint64_t generation = ++m_pictureGeneration;
    EditorPictureSource source;
    source.streaming = m_loaded.service || m_loaded.objectSource == Data::ObjectSource::streamingTemp;
    if (source.streaming) source.serviceUrl = m_loaded.imageUrl(400, 400);
    source.imageId = m_loaded.image_id;
    source.pictureKind = Data::ImageRecord::artistPicture;
    // Only the answer to the latest request is taken.
    std::weak_ptr<ArtistDetailsModel> weak = weak_from_this();
    requestEditorPicture(m_database, m_pictures, source, [weak, generation](std::vector<std::uint8_t> bytes) {
        if (auto model = weak.lock()) model->m_pictureArrived(generation, std::move(bytes));
    });
}

void ArtistDetailsModel::m_pictureArrived(std::uint64_t generation, std::vector<std::uint8_t> bytes)
{
    // A save reads the picture on its own thread; a stale answer belongs to another artist.
    if (generation != m_pictureGeneration || m_busy.load()) return;
    m_loadedPicture = std::move(bytes);
    // A picture the user chose meanwhile stays what the panel shows and what a save stores.
    if (!m_pictureChosen) m_editedPicture = m_loadedPicture;
    m_updateModifiedState();
    if (onRefresh) onRefresh();
}

// Compares afresh instead of noting that an edit happened, so typing the old name back clears
// `modified`. A chosen picture with the same bytes as the loaded one is no change either.
// `onSaveButtons` runs only when the result flips.
void ArtistDetailsModel::m_updateModifiedState()
{
    const bool now =
        artistFieldsDiffer(m_loaded, m_edited) || (m_pictureChosen && m_editedPicture != m_loadedPicture);
    if (now == modified) return;
    modified = now;
    if (onSaveButtons) onSaveButtons();
}

void ArtistDetailsModel::m_libraryChanged(const Data::DbChangeSet& changes)
{
    // A running save owns the values; its end reloads them.
    if (m_busy.load() || !m_loaded.artist_id) return;
    const std::int64_t id = *m_loaded.artist_id;
    // Row ids are unique only within a table, so the table name is compared as well.
    auto touches = [id](const std::vector<Data::DbChange>& list) {
        for (const Data::DbChange& change : list)
            if (change.table == "ARTISTS" && change.rowid == id) return true;
        return false;
    };
    if (!touches(changes.deleted) && !touches(changes.updated)) return;
    Data::Artist stored(&m_database);
    // The row cannot be loaded any more: editing and saving are locked, while the values already
    // shown stay.
    if (!stored.loadSync(id)) {
        m_readOnly = true;
        if (onRefresh) onRefresh();
        return;
    }
    if (!modified) {
        m_load(stored);
    } else {
        // A biography or a picture fetched for this artist must not throw away a rename the
        // user is typing: the edits stay, and the buttons follow what now differs.
        const Data::Artist edited = m_edited;
        const bool imageChanged = stored.image_id != m_loaded.image_id;
        m_loaded = stored;
        m_loaded.database = &m_database;
        // Starts from the stored row and lays only the two typed fields over it. With "Owls" being
        // renamed to "Night Owls" when a biography arrives, both copies get the biography and only
        // the name still differs.
        Data::Artist merged = stored;
        merged.name = edited.name;
        merged.setSortName(edited.sortName);
        m_edited = merged;
        // Unchanged image ids keep the bytes already loaded. A picture the user chose survives the
        // new request, because m_pictureArrived() then replaces only the loaded one.
        if (imageChanged) m_requestPicture();
        m_updateModifiedState();
    }
    if (onRefresh) onRefresh();
}

void ArtistDetailsModel::refillArtist(const Data::Artist& artist)
{
    if (m_busy.load()) return;
    // The lock belonged to the previous artist, whose row was gone.
    m_readOnly = false;
    m_load(artist);
}

void ArtistDetailsModel::revert()
{
    if (m_busy.load()) return;
    m_edited = m_loaded;
    m_editedPicture = m_loadedPicture;
    // With the choice forgotten, a picture still on its way will fill the edited copy too.
    m_pictureChosen = false;
    m_updateModifiedState();
    if (onRefresh) onRefresh();
}

void ArtistDetailsModel::setName(const std::string& name)
{
    if (!m_editable()) return;
    m_edited.name = name;
    m_updateModifiedState();
}

void ArtistDetailsModel::setSortName(const std::string& sortName)
{
    if (!m_editable()) return;
    m_edited.setSortName(sortName);
    m_updateModifiedState();
}

void ArtistDetailsModel::setPicture(std::vector<std::uint8_t> bytes)
{
    if (!m_editable()) return;
    m_editedPicture = std::move(bytes);
    // Marks the bytes as the user's own even when they are empty; saveArtistEdit() takes a given
    // but empty picture as a removal.
    m_pictureChosen = true;
    m_updateModifiedState();
}

void ArtistDetailsModel::save()
{
    // The read-only test comes first, so a refused call never leaves `m_busy` set. The exchange
    // tests and sets in one step, so of two calls only the first goes on.
    if (m_readOnly || m_busy.exchange(true)) return;
    saving = true;
    std::weak_ptr<ArtistDetailsModel> weak = weak_from_this();
    Data::LibraryDatabase* database = &m_database;
    std::optional<std::vector<std::uint8_t>> picture;
    // Stays unset when the picture did not change, which tells saveArtistEdit() to keep the
    // current image.
    if (m_pictureChosen && m_editedPicture != m_loadedPicture) picture = m_editedPicture;
    if (onSaveProgress) onSaveProgress(0.0f);
    Dispatch::runAsync([weak, database, loaded = m_loaded, edited = m_edited, picture = std::move(picture)] {
        if (weak.expired()) return;
        ArtistSaveOutcome outcome = saveArtistEdit(*database, loaded, edited, picture);
        Dispatch::runOnMain([weak, outcome = std::move(outcome)]() mutable {
            if (auto model = weak.lock()) model->finishSave(std::move(outcome));
        });
    });
}

void ArtistDetailsModel::finishSave(ArtistSaveOutcome outcome)
{
    // Released before any callback, so a handler may edit or save again at once. The refused and
    // failed paths return with the edits and `modified` untouched, ready for another try.
    m_busy = false;
    saving = false;
    if (onSaveProgress) onSaveProgress(std::nullopt);
    if (outcome.status == ArtistSaveStatus::nameTaken) {
        if (onNameTaken) onNameTaken();
        return;
    }
    if (outcome.status == ArtistSaveStatus::failed) {
        const std::string text =
            outcome.noneSavedOf > 0
                ? metadataNoneSavedErrorText(outcome.noneSavedOf, outcome.failures, outcome.failureErrors)
                : metadataSaveErrorText(outcome.failures, outcome.failureErrors);
        if (onSaveEnded) onSaveEnded(text);
        if (onSaveError) onSaveError(text);
        return;
    }
    // Read now, because the record is moved into the undo entry before the reload needs the id.
    const std::optional<std::int64_t> id = outcome.record.artist.artist_id;
    // The artist's row took the change, some of its files did not: told as they are.
    const std::string unwritten =
        outcome.failures > 0 ? metadataSaveErrorText(outcome.failures, outcome.failureErrors) : std::string();
    if (onSaveEnded) onSaveEnded(unwritten);
    if (!unwritten.empty() && onSaveError) onSaveError(unwritten);
    pushArtistEditUndo(m_undoStack, std::move(outcome.record), onSaveError);
    Data::Artist reloaded(&m_database);
    if (id && reloaded.loadSync(*id)) m_load(reloaded);
    // m_load() has already done this when the reload worked; the line covers a row that could not
    // be read back.
    modified = false;
    if (afterSave) afterSave();
}

}  // namespace Corvelane::Controller::Editor
