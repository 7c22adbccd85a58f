// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track editor of the metadata panel, without its widgets: the selected tracks merged
// into one edited record (a value the tracks disagree on is cleared and shown with the
// several-values placeholder), the people and the album as loaded and as edited, whether
// anything differs, and the panel's save buttons and progress written into a view port.

#include "controller/app/MetadataPanel.h"
#include "library/albums/Album.h"
#include "library/tracks/Track.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class PictureSource;
struct DbChangeSet;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

// One person of the track editor: the library artist's id, when it is one, and the name and
// sort name shown.
struct ArtistIdCard {
    std::optional<std::int64_t> id;
    std::string name;
    std::string sortName;

    bool operator==(const ArtistIdCard&) const = default;
};

// Both have an id and the ids match, or neither has one and the names match byte for byte.
bool sameArtistPerson(const ArtistIdCard& a, const ArtistIdCard& b);
// The first card of `cards` that is `sought`: by id when it has one (cards without an id are
// skipped), else the first card without an id of the same name (an empty name included).
std::optional<std::size_t> findArtistCard(const std::vector<ArtistIdCard>& cards, const ArtistIdCard& sought);
// Same length and the same person at every position.
bool sameArtistCards(const std::vector<ArtistIdCard>& a, const std::vector<ArtistIdCard>& b);

// A number field's text as the edited record takes it: empty text clears the value
// (std::nullopt inside), digits give the number, anything else is refused (std::nullopt
// outside), so that junk never becomes 0.
std::optional<std::optional<std::int32_t>> parseTrackNumberField(const std::string& text);

// One control of the panel as the presenter fills it.
struct TrackPanelField {
    std::string text;
    // Shown greyed in an empty editable field whose tracks disagree: the several-values text.
    std::string placeholder;
    bool enabled = true;
    bool hidden = false;
};

// The File tab's ReplayGain button: idle, or busy while the loudness analysis runs.
struct ReplayGainButtonState {
    bool enabled = true;
    // A busy button is disabled without dimming its image.
    bool dimsWhenDisabled = true;
    std::string title;

    bool operator==(const ReplayGainButtonState&) const = default;
};

// What stands behind the panel's header when there is no artwork to show.
enum class TrackPanelBackground {
    // The artwork's own image.
    artwork,
    // Left as it is: a cover is on its way.
    unchanged,
    // The application image "MissingAlbum".
    missingAlbum,
};

// Everything the panel shows, in the order the controls are written. With `artistsOnly`
// only the first block is filled and the view leaves every other control as it is.
struct TrackPanelContents {
    bool artistsOnly = false;
    std::vector<ArtistIdCard> artists;
    bool artistsEnabled = false;
    bool singleItem = false;
    // The artists' names in list order, joined by ", ".
    std::string headerArtists;

    std::string headerTrackTitle;
    // Encoded image bytes; empty: no header image and the blur hidden.
    std::vector<std::uint8_t> artwork;
    bool blurHidden = true;
    TrackPanelBackground background = TrackPanelBackground::missingAlbum;
    std::string headerAlbumTitle;
    bool previousEnabled = false;
    bool nextEnabled = false;

    TrackPanelField fileName, fileLocation, fileType;
    bool showInFilesHidden = true;
    // Title and value rows each take the value's `hidden`.
    TrackPanelField duration, bitrate, replayGain, peak, dynamicRange, dr;
    TrackPanelField recomputeReplayGain;

    TrackPanelField title, sortTitle, grouping, composer, genre, trackNumber, trackCount, discNumber, discCount;
    TrackPanelField year, bpm, rating, soloist, conductor, ensemble, instrument, style, period, albumTitle, comment;

    // Why some or all of the selection cannot be edited, in words; empty when all of it can.
    std::string editNotice;

    bool saveButtonsShown = false;
    // 1 while the buttons are shown, 995 while they are hidden.
    int noSaveConstraintPriority = 995;
};

// What the panel shows, written by the presenter. Main thread.
class TrackPanelView {
public:
    virtual ~TrackPanelView() = default;
    // Save and Revert shown or hidden, and the priority of the constraint that closes the gap
    // they leave (1 while shown, 995 while hidden).
    virtual void showSaveButtons(bool shown, int noSaveConstraintPriority) = 0;
    // The progress overlay at `progress` (0 to 1), or none.
    virtual void showSaveProgress(std::optional<float> progress) = 0;
    // A save's message, in a popup with one "CancelButton" button.
    virtual void showMessage(const std::string& text) = 0;
    // What a save that went as announced did, shown in the panel until the next edit or
    // selection; empty takes it away.
    virtual void showSaveReport(const std::string& text) { (void)text; }
    // A save ended: `words` empty when every file asked for was written, else what it did not
    // do (the failure's message, or the report of the tracks it left), for a reader to hear.
    virtual void showSaveEnded(const std::string& words) { (void)words; }
    // Writes the controls: every control, or the artists list and the header's artists line.
    virtual void fill(const TrackPanelContents& contents) = 0;
    // The ReplayGain button's enabled state, image dimming and title (its shown state comes
    // with fill()).
    virtual void showReplayGainButton(const ReplayGainButtonState& state) { (void)state; }
};

class TrackMetadataPresenter : public MetadataPanelContent,
                               public std::enable_shared_from_this<TrackMetadataPresenter> {
public:
    // `database` outlives the presenter; without `pictures` only covers stored as bytes are
    // shown. `tracks` is not empty. Loads and merges the tracks. Main thread.
    static std::shared_ptr<TrackMetadataPresenter> create(Data::LibraryDatabase& database,
                                                          std::vector<Data::Track> tracks,
                                                          Data::PictureSource* pictures = nullptr);
    ~TrackMetadataPresenter() override;

    int editorKind() const override { return MetadataPanelContent::tracks; }
    // Copies the edits on the main thread and hands them to `saveWork` on a pool thread; a
    // second call while one runs does nothing. Main thread.
    void save() override;
    // With `full` the tracks are read again from the library and the flags recomputed; either
    // way every edit is dropped. Ignored while a save runs. Main thread.
    void reloadView(bool full) override { reload(full); }
    void reload(bool fromDatabase);
    // A new selection. While a save runs the latest one is kept and shown after it. Main thread.
    void refillTracks(const std::vector<Data::Track>& tracks) override;

    void setView(TrackPanelView* view);

    // The edits. Each is ignored while a save runs or once a shown track is gone. Main thread.
    // Plain fields are written into editedTrack() through editTrack(), then the state follows.
    void editTrack(const std::function<void(Data::Track&)>& edit);
    void setComposer(const ArtistIdCard& card);
    // The new person joins the artists list, the previous one leaves it.
    void setSoloist(const ArtistIdCard& card);
    void setConductor(const ArtistIdCard& card);
    void setEnsemble(const ArtistIdCard& card);
    // The view adds or replaces artist cards itself through this, then the state follows.
    void setArtists(std::vector<ArtistIdCard> cards);
    // Nothing is removed past the end. A soloist, conductor or ensemble no longer listed is
    // cleared.
    void removeArtistAt(std::size_t index);
    // A chosen album (`chooseExisting`, loaded by id; an unknown id keeps the new-album
    // defaults) or a typed title for a new album.
    void setAlbum(std::int64_t albumId, bool chooseExisting, const std::string& title);
    void updateModifiedState();

    // The work of a save, given the copies made on the main thread and a report of the share
    // done (0 to 1, any thread). Runs on a pool thread and never reads the presenter; what it
    // returns is taken on the main thread, where `registerUndo` runs before the panel reloads.
    struct EditCopies {
        std::vector<Data::Track> selection;
        Data::Track editedTrack;
        std::vector<ArtistIdCard> loadedArtists, editedArtists;
        ArtistIdCard loadedComposer, editedComposer, loadedSoloist, editedSoloist;
        ArtistIdCard loadedConductor, editedConductor, loadedEnsemble, editedEnsemble;
        std::optional<Data::Album> loadedAlbum, editedAlbum;
    };
    struct SaveOutcome {
        // What failed, for the popup; empty on success.
        std::string error;
        // What was done as announced (the files written, the tracks left by design), for the
        // panel; empty when a plain save needs no words.
        std::string report;
        std::function<void()> registerUndo;
    };
    using SaveWork = std::function<SaveOutcome(const EditCopies& copies, const std::function<void(float)>& progress)>;
    SaveWork saveWork;

    bool busy() const { return m_busy.load(); }
    bool singleTrack() const { return m_tracks.size() == 1; }
    bool canEdit() const { return m_canEdit && !m_gone; }
    bool noLocalFile() const { return m_noLocalFile; }
    bool radioOrPodcast() const { return m_radioOrPodcast; }
    // Why some or all of the selection cannot be edited, in words; empty when all of it can.
    std::string editNotice() const;
    // The track number is a field of one track alone.
    bool trackNumberEditable() const { return singleTrack() && canEdit(); }
    const std::vector<Data::Track>& selection() const { return m_tracks; }
    const Data::Track& editedTrack() const { return m_editedTrack; }
    const std::string& locationText() const { return m_locationText; }
    const std::vector<ArtistIdCard>& loadedArtists() const { return m_loadedArtists; }
    const std::vector<ArtistIdCard>& editedArtists() const { return m_editedArtists; }
    const ArtistIdCard& editedComposer() const { return m_editedComposer; }
    const ArtistIdCard& editedSoloist() const { return m_editedSoloist; }
    const ArtistIdCard& editedConductor() const { return m_editedConductor; }
    const ArtistIdCard& editedEnsemble() const { return m_editedEnsemble; }
    const std::optional<Data::Album>& editedAlbum() const { return m_editedAlbum; }
    const std::vector<std::uint8_t>& artwork() const { return m_artwork; }
    // The placeholder of a field the tracks disagree on, else empty. Field names as in the
    // track's JSON form: "grouping", "artists", "composer", "genre", "soloist", "conductor",
    // "ensemble", "instrument", "style", "period", "album", "comment".
    std::string placeholder(const std::string& field) const;
    // How many times the panel was filled from the library; a change set counts once.
    int reloadCount() const { return m_reloads; }
    // The audio format line of the one track shown (file type, resolution, channels, MQA).
    const std::string& formatLine() const { return m_formatLine; }
    // What the panel shows now, as texts and states.
    TrackPanelContents contents(bool artistsOnly) const;

    // Whether the list the selection came from can select the item before (false) or after
    // (true) the shown one; none: neither.
    std::function<bool(bool next)> canSelectNeighbour;
    // Moves that list's selection to the item before (false) or after (true); the new
    // selection comes back through refillTracks. None: there is no such list.
    std::function<void(bool next)> selectNeighbour;
    // The File tab's ReplayGain button: analyses the shown track again, or its album when the
    // user prefers. Set by the host that made the editor; none: the button does nothing. Main
    // thread.
    std::function<void()> recomputeReplayGain;
    // The button's state, written into the view. Main thread.
    void showReplayGainButton(const ReplayGainButtonState& state);

    // The header's previous (false) and next (true) buttons: only while one track is shown
    // and the list can step that way. Main thread.
    void goToNeighbour(bool next);
    // The rule of those buttons' enabled state.
    bool neighbourSelectable(bool next) const;

private:
    TrackMetadataPresenter(Data::LibraryDatabase& database, Data::PictureSource* pictures);
    bool m_editable() const { return !m_busy.load() && !m_gone; }
    void m_registerChangeListener();
    void m_libraryChanged(const Data::DbChangeSet& changes);
    void m_merge();
    void m_setRole(ArtistIdCard& edited, const ArtistIdCard& loaded, const ArtistIdCard& card);
    void m_sortArtists();
    void m_markModified();
    void m_clearSaveReport();
    void m_showSaveButtons();
    void m_requestArtwork(const std::optional<Data::Album>& album);
    void m_artworkArrived(std::uint64_t generation, std::vector<std::uint8_t> bytes);
    void m_finishSave(SaveOutcome outcome);
    void m_fillView(bool artistsOnly);
    // What reload() does before it drops the edits and fills the view: the tracks read again
    // (or not) and merged. False while a save runs or with no tracks.
    bool m_readTracks(bool fromDatabase);

    Data::LibraryDatabase& m_database;
    Data::PictureSource* m_pictures;
    TrackPanelView* m_view = nullptr;
    std::vector<Data::Track> m_tracks;
    std::optional<std::vector<Data::Track>> m_pendingSelection;
    Data::Track m_editedTrack;
    std::string m_locationText;
    std::string m_formatLine;
    // What m_formatLine was made from: file type, rate, depth, channels, MQA.
    using FormatLineInputs = std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
    std::optional<FormatLineInputs> m_formatLineInputs;
    std::vector<ArtistIdCard> m_loadedArtists, m_editedArtists;
    ArtistIdCard m_loadedComposer, m_editedComposer, m_loadedSoloist, m_editedSoloist;
    ArtistIdCard m_loadedConductor, m_editedConductor, m_loadedEnsemble, m_editedEnsemble;
    std::optional<Data::Album> m_loadedAlbum, m_editedAlbum;
    std::vector<std::uint8_t> m_artwork;
    std::vector<std::string> m_disagreeing;
    std::uint64_t m_artworkGeneration = 0;
    std::atomic<bool> m_busy{false};
    bool m_canEdit = false;
    // A save's report is shown until the next edit or selection.
    bool m_reportShown = false;
    // Tracks of the selection that are part of a file holding several tracks: a save leaves
    // their file alone and writes the others.
    std::size_t m_sharedFileTracks = 0;
    // A track of a streaming service stops the whole selection's edit.
    bool m_streamingTracks = false;
    bool m_noLocalFile = false;
    bool m_radioOrPodcast = false;
    // A shown library track's row is gone: the panel shows it without letting it be edited.
    bool m_gone = false;
    int m_reloads = 0;
    std::optional<std::uint64_t> m_listener;
};

}  // namespace Corvelane::Controller
