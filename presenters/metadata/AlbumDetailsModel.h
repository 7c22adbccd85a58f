// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The album editor of the metadata panel, without its widgets: the loaded album, the user's
// edits, and the save that writes the files' tags first, then the library, and records one
// undo entry.

#include "controller/app/MetadataPanel.h"
#include "library/albums/Album.h"
#include "presenters/metadata/AlbumEditUndo.h"
#include "presenters/metadata/AlbumLibrarySave.h"
#include "presenters/metadata/TrackMetadataPresenter.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class PictureSource;
struct DbChangeSet;
}

namespace Corvelane::Controller {
class UndoStack;
}

namespace Corvelane::Controller::Editor {

class AlbumDetailsModel : public MetadataPanelContent, public std::enable_shared_from_this<AlbumDetailsModel> {
public:
    // All three outlive the model; without `pictures` only pictures stored as bytes are
    // shown. Main thread.
    static std::shared_ptr<AlbumDetailsModel> create(Data::LibraryDatabase& database, UndoStack& undoStack,
                                                     const Data::Album& album, Data::PictureSource* pictures = nullptr);

    int editorKind() const override { return MetadataPanelContent::album; }
    // Copies the edits on the main thread and writes them on a pool thread; a second call
    // while one runs does nothing. Main thread.
    void save() override;
    void reloadView(bool full) override { (void)full; }
    // A new selection: its values become both the loaded and the edited ones. Main thread.
    void refillAlbum(const Data::Album& album) override;
    std::optional<std::int64_t> editedAlbumId() const override { return m_loaded.albumId; }

    // What the panel shows of the loaded album. Main thread.
    std::int32_t trackCount() const { return m_trackCount; }
    double duration() const { return m_duration; }
    std::string technicalText() const;

    // The edits. After each, `modified` says whether anything differs from the loaded album;
    // ignored while a save runs or once the album is gone. Main thread.
    void setTitle(const std::string& title);
    void setSortTitle(const std::string& sortTitle);
    void setLabel(const std::string& label);
    void setReleaseDate(std::optional<std::int64_t> date);
    // The date field's text, read as the files' date tags read it; a year alone stays a year.
    void setReleaseDateText(const std::string& text);
    // Stars 0 to 5, stored as 20 per star; none clears the rating.
    void setStars(std::optional<int> stars);
    void setArtists(std::vector<ArtistCard> cards);
    // A card typed without an id takes the library artist of exactly that name (ASCII case
    // ignored); an empty name or a card already listed is not added. Returns whether it was.
    bool addArtistCard(ArtistCard card);
    // An empty name, or a card listed at another place, removes the card at `index` instead.
    // A changed name unlinks the card from its artist: the save then finds or makes the
    // artist of that name, and renaming an artist stays the artist editor's.
    void replaceArtistCardAt(std::size_t index, ArtistCard card);
    // Returns whether the lists now differ; nothing is removed past the end.
    bool removeArtistCardAt(std::size_t index);
    // The user's new artwork; only an artwork that differs from the loaded one makes a save
    // rewrite the files' covers.
    void setArtwork(std::vector<std::uint8_t> bytes);
    // The loaded values over every edit.
    void revert();

    // The album's row is gone: the panel shows it without letting it be edited or saved.
    bool readOnly() const { return m_readOnly; }
    const Data::Album& editedAlbum() const { return m_edited; }
    const std::vector<ArtistCard>& artistCards() const { return m_cards; }
    // The cover the panel shows: the user's choice, else the loaded one (empty until it came).
    const std::vector<std::uint8_t>& shownArtwork() const { return m_editedArtwork; }
    bool busy() const { return m_busy.load(); }

    // Where a failed save, undo or redo shows its text. Main thread.
    EditFailureReport onSaveError;
    // The shown values changed (a library change, a loaded cover or a finished save). Main
    // thread.
    std::function<void()> onRefresh;
    // `modified` changed: the Save and Revert buttons follow it. Main thread.
    std::function<void()> onSaveButtons;
    // A save's progress: 0 when it starts, the share of the files written after each, none
    // once it has ended (failed or not). Main thread.
    std::function<void(std::optional<float> progress)> onSaveProgress;
    // A save ended, right after its progress: `words` empty when every file was written, else
    // what it did not do (the text `onSaveError` gets). Main thread.
    std::function<void(const std::string& words)> onSaveEnded;

    // The ReplayGain recompute button: hidden for a radio or podcast album, usable while the
    // album can be edited and no recompute runs. Main thread.
    bool replayGainButtonHidden() const;
    const ReplayGainButtonState& replayGainButton() const { return m_replayGainButton; }
    // The button's action, given by whoever made the model (the album's analysis); none
    // leaves the button without effect. Main thread.
    std::function<void()> recomputeReplayGain;
    // Takes a state of the running recompute, then tells `onReplayGainButton`. Main thread.
    void showReplayGainButton(const ReplayGainButtonState& state);
    std::function<void(const ReplayGainButtonState&)> onReplayGainButton;

    ~AlbumDetailsModel() override;

private:
    AlbumDetailsModel(Data::LibraryDatabase& database, UndoStack& undoStack, Data::PictureSource* pictures);
    // The album as the library holds it, with its cards and counts; the edits stay.
    void m_readLoaded(const Data::Album& album);
    void m_load(const Data::Album& album);
    bool m_editable() const { return !m_busy.load() && !m_readOnly; }
    bool m_artworkEdited() const;
    void m_updateModifiedState();
    // Asks for the loaded album's cover; only the answer to the latest request is taken.
    void m_requestArtwork();
    void m_artworkArrived(std::uint64_t generation, std::vector<std::uint8_t> bytes);
    // A library change: while the user edits, only what the library computes is refreshed.
    void m_libraryChanged(const Data::DbChangeSet& changes);
    // The save's work on a pool thread, from copies made on the main thread.
    struct SaveInputs;
    static void runSaveTask(std::weak_ptr<AlbumDetailsModel> weak, std::shared_ptr<SaveInputs> inputs);
    void reportSaveErrors(const std::string& text);
    void finishSave(AlbumEditRecord record);

    Data::LibraryDatabase& m_database;
    UndoStack& m_undoStack;
    Data::Album m_loaded;
    Data::Album m_edited;
    Data::PictureSource* m_pictures;
    std::vector<ArtistCard> m_loadedCards;
    std::vector<ArtistCard> m_cards;
    std::vector<std::uint8_t> m_loadedArtwork;
    std::vector<std::uint8_t> m_editedArtwork;
    bool m_artworkChosen = false;
    // Whether m_loadedArtwork holds the album's cover yet: until its answer came, a cover the
    // user chose (none, too) cannot be told from it and is written as chosen.
    bool m_loadedArtworkKnown = false;
    std::uint64_t m_artworkGeneration = 0;
    std::int32_t m_trackCount = 0;
    double m_duration = 0.0;
    std::atomic<bool> m_busy{false};
    bool m_readOnly = false;
    std::uint64_t m_listener = 0;
    ReplayGainButtonState m_replayGainButton;
};

}  // namespace Corvelane::Controller::Editor
