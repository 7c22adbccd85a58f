#include "presenters/metadata/ArtistDetailsModel.h"

#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Controller::Editor {

std::shared_ptr<ArtistDetailsModel> ArtistDetailsModel::create(Data::LibraryDatabase& database, UndoStack& undoStack,
                                                               const Data::Artist& artist)
{
    std::shared_ptr<ArtistDetailsModel> model(new ArtistDetailsModel(database, undoStack));
    model->m_load(artist);
    return model;
}

ArtistDetailsModel::ArtistDetailsModel(Data::LibraryDatabase& database, UndoStack& undoStack)
    : m_database(database), m_undoStack(undoStack)
{
}

void ArtistDetailsModel::m_load(const Data::Artist& artist)
{
    m_loaded = artist;
    m_loaded.database = &m_database;
    m_edited = m_loaded;
    m_picture.reset();
    modified = false;
}

void ArtistDetailsModel::refillArtist(const Data::Artist& artist)
{
    if (!m_busy.load()) m_load(artist);
}

void ArtistDetailsModel::setName(const std::string& name)
{
    if (m_busy.load()) return;
    m_edited.name = name;
    modified = true;
}

void ArtistDetailsModel::setSortName(const std::string& sortName)
{
    if (m_busy.load()) return;
    m_edited.setSortName(sortName);
    modified = true;
}

void ArtistDetailsModel::setPicture(std::vector<std::uint8_t> bytes)
{
    if (m_busy.load()) return;
    m_picture = std::move(bytes);
    modified = true;
}

void ArtistDetailsModel::save()
{
    if (m_busy.exchange(true)) return;
    saving = true;
    std::weak_ptr<ArtistDetailsModel> weak = weak_from_this();
    Data::LibraryDatabase* database = &m_database;
    Dispatch::runAsync([weak, database, loaded = m_loaded, edited = m_edited, picture = m_picture] {
        if (weak.expired()) return;
        ArtistSaveOutcome outcome = saveArtistEdit(*database, loaded, edited, picture);
        Dispatch::runOnMain([weak, outcome = std::move(outcome)]() mutable {
            if (auto model = weak.lock()) model->finishSave(std::move(outcome));
        });
    });
}

void ArtistDetailsModel::finishSave(ArtistSaveOutcome outcome)
{
    m_busy = false;
    saving = false;
    if (outcome.status == ArtistSaveStatus::nameTaken) {
        if (onNameTaken) onNameTaken();
        return;
    }
    if (outcome.status == ArtistSaveStatus::failed) {
        if (onSaveError) onSaveError(metadataSaveErrorText(0));
        return;
    }
    const std::optional<std::int64_t> id = outcome.record.artist.artist_id;
    if (outcome.failures > 0 && onSaveError) onSaveError(metadataSaveErrorText(outcome.failures));
    pushArtistEditUndo(m_undoStack, std::move(outcome.record), onSaveError);
    Data::Artist reloaded(&m_database);
    if (id && reloaded.loadSync(*id)) m_load(reloaded);
    modified = false;
    if (afterSave) afterSave();
}

}  // namespace Corvelane::Controller::Editor
