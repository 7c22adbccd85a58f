// SPDX-License-Identifier: GPL-3.0-or-later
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

namespace Corvelane::Data {
class PictureSource;
struct DbChangeSet;
}

namespace Corvelane::Controller::Editor {

class ArtistDetailsModel : public MetadataPanelContent, public std::enable_shared_from_this<ArtistDetailsModel> {
public:
    // All three outlive the model; without `pictures` only pictures stored as bytes are
    // shown. Main thread.
    static std::shared_ptr<ArtistDetailsModel> create(Data::LibraryDatabase& database, UndoStack& undoStack,
                                                      const Data::Artist& artist, Data::PictureSource* pictures = nullptr);
    ~ArtistDetailsModel() override;

    int editorKind() const override { return MetadataPanelContent::artist; }
    // Copies the edits on the main thread and writes them on a pool thread; a second call
    // while one runs does nothing. A name another artist has is refused with
    // `onNameTaken`, nothing written. Main thread.
    void save() override;
    void reloadView(bool full) override { (void)full; }
    void refillArtist(const Data::Artist& artist) override;

    // The edits; after each, `modified` says whether anything differs from the loaded
    // artist. Ignored while a save runs or once the artist is gone. Main thread.
    void setName(const std::string& name);
    void setSortName(const std::string& sortName);
    void setPicture(std::vector<std::uint8_t> bytes);
    // The loaded values over every edit.
    void revert();

    const Data::Artist& editedArtist() const { return m_edited; }
    // The picture the panel shows: the user's choice, else the loaded one (empty until it came).
    const std::vector<std::uint8_t>& shownPicture() const { return m_editedPicture; }
    // The artist's row is gone: nothing can be edited or saved.
    bool readOnly() const { return m_readOnly; }
    bool busy() const { return m_busy.load(); }

    EditFailureReport onSaveError;
    std::function<void()> onNameTaken;
    // The shown values changed (a library change or a loaded picture). Main thread.
    std::function<void()> onRefresh;
    // `modified` changed: the Save and Revert buttons follow it. Main thread.
    std::function<void()> onSaveButtons;
    // A save's progress: 0 when it starts, none once it has ended (refused, failed or not).
    // Main thread.
    std::function<void(std::optional<float> progress)> onSaveProgress;
    // A save ended, right after its progress (not a name taken, which asks first): `words`
    // empty when every file was written, else what it did not do (the text `onSaveError` gets).
    // Main thread.
    std::function<void(const std::string& words)> onSaveEnded;

private:
    ArtistDetailsModel(Data::LibraryDatabase& database, UndoStack& undoStack, Data::PictureSource* pictures);
    void m_load(const Data::Artist& artist);
    bool m_editable() const { return !m_busy.load() && !m_readOnly; }
    void m_updateModifiedState();
    void m_libraryChanged(const Data::DbChangeSet& changes);
    // Asks for the loaded artist's picture; only the answer to the latest request is taken.
    void m_requestPicture();
    void m_pictureArrived(std::uint64_t generation, std::vector<std::uint8_t> bytes);
    void finishSave(ArtistSaveOutcome outcome);

    Data::LibraryDatabase& m_database;
    UndoStack& m_undoStack;
    Data::PictureSource* m_pictures;
    Data::Artist m_loaded;
    Data::Artist m_edited;
    std::vector<std::uint8_t> m_loadedPicture;
    std::vector<std::uint8_t> m_editedPicture;
    bool m_pictureChosen = false;
    std::uint64_t m_pictureGeneration = 0;
    std::atomic<bool> m_busy{false};
    bool m_readOnly = false;
    std::uint64_t m_listener = 0;
};

}  // namespace Corvelane::Controller::Editor
