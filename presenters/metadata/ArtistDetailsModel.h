#pragma once
// The artist editor of the metadata panel, without its widgets: the loaded artist, the
// user's edits, and the save that writes the library row, then the credits in the files,
// and records one undo entry.

#include "controller/app/MetadataPanel.h"
#include "library/artists/Artist.h"
#include "presenters/metadata/ArtistEditSave.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller::Editor {

class ArtistDetailsModel : public MetadataPanelContent, public std::enable_shared_from_this<ArtistDetailsModel> {
public:
    // Both outlive the model. Main thread.
    static std::shared_ptr<ArtistDetailsModel> create(Data::LibraryDatabase& database, UndoStack& undoStack,
                                                      const Data::Artist& artist);

    int editorKind() const override { return MetadataPanelContent::artist; }
    // Copies the edits on the main thread and writes them on a pool thread; a second call
    // while one runs does nothing. A name another artist has is refused with
    // `onNameTaken`, nothing written. Main thread.
    void save() override;
    void reloadView(bool full) override { (void)full; }
    void refillArtist(const Data::Artist& artist) override;

    // The edits; ignored while a save runs. Main thread.
    void setName(const std::string& name);
    void setSortName(const std::string& sortName);
    void setPicture(std::vector<std::uint8_t> bytes);

    const Data::Artist& editedArtist() const { return m_edited; }
    bool busy() const { return m_busy.load(); }

    EditFailureReport onSaveError;
    std::function<void()> onNameTaken;

private:
    ArtistDetailsModel(Data::LibraryDatabase& database, UndoStack& undoStack);
    void m_load(const Data::Artist& artist);
    void finishSave(ArtistSaveOutcome outcome);

    Data::LibraryDatabase& m_database;
    UndoStack& m_undoStack;
    Data::Artist m_loaded;
    Data::Artist m_edited;
    std::optional<std::vector<std::uint8_t>> m_picture;
    std::atomic<bool> m_busy{false};
};

}  // namespace Corvelane::Controller::Editor
