// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata panel beside the content area: which editor it shows (placeholder, album,
// artist or tracks) for the selection, and the Save / Discard / Cancel question that protects
// unsaved edits before an editor is replaced or the panel is closed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Data {
class Album;
class Artist;
class Track;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class AppController;

// One editor of the panel.
class MetadataPanelContent {
public:
    enum Kind : int { placeholder = 0, album = 1, artist = 2, tracks = 3 };

    virtual ~MetadataPanelContent() = default;
    virtual int editorKind() const = 0;
    // Starts writing the edits; sets `saving` and, once written, calls `afterSave`. Main thread.
    virtual void save() = 0;
    virtual void reloadView(bool full) = 0;
    // An editor of the matching kind takes a new selection as its edited and saved values
    // and refreshes what it shows from them. Main thread.
    virtual void refillAlbum(const Data::Album& album) { (void)album; }
    virtual void refillArtist(const Data::Artist& artist) { (void)artist; }
    virtual void refillTracks(const std::vector<Data::Track>& tracks) { (void)tracks; }
    // The library album an album editor edits, when it edits one. Main thread.
    virtual std::optional<std::int64_t> editedAlbumId() const { return std::nullopt; }

    std::function<void()> afterSave;
    bool saving = false;
    bool modified = false;
};

// What the panel needs of the window, the editors and the player. Main thread.
class MetadataPanelHost {
public:
    virtual ~MetadataPanelHost() = default;
    virtual std::shared_ptr<MetadataPanelContent> makePlaceholder() = 0;
    virtual std::shared_ptr<MetadataPanelContent> makeAlbumEditor(const Data::Album& album) = 0;
    virtual std::shared_ptr<MetadataPanelContent> makeArtistEditor(const Data::Artist& artist) = 0;
    virtual std::shared_ptr<MetadataPanelContent> makeTrackEditor(const std::vector<Data::Track>& tracks) = 0;
    // The track the audio output plays now, when it runs.
    virtual std::optional<Data::Track> playingTrack() = 0;
    // The section of the shown page whose selection the track editor follows.
    virtual void setEditedSection(std::optional<std::int64_t> section) = 0;
    // Stores whether the panel is open, then shows or hides it accordingly.
    virtual void setPanelOpen(bool open) = 0;
    virtual void showMetadataPanel() = 0;
};

class MetadataPanel : public std::enable_shared_from_this<MetadataPanel> {
public:
    // The question goes through `controller`'s window popup.
    static std::shared_ptr<MetadataPanel> create(AppController& controller, std::shared_ptr<MetadataPanelHost> host);

    void openPanel();
    // After the discard question; a Cancel leaves the panel open.
    void closePanel();
    // Calls `proceed` with true when the editor may be replaced: at once without unsaved
    // edits (or while they are being saved), else after Discard, or after a Save has
    // finished; false after Cancel. Main thread.
    void confirmDiscardChanges(std::function<void(bool)> proceed);
    void showNoSelection();
    void openAlbum(const Data::Album& album);
    void openArtist(const Data::Artist& artist);
    void showTracks(const std::vector<Data::Track>& tracks, std::optional<std::int64_t> section);

    const std::shared_ptr<MetadataPanelContent>& editor() const { return m_editor; }

private:
    MetadataPanel(AppController& controller, std::shared_ptr<MetadataPanelHost> host);
    // Runs `step` after the confirmation, only while the panel still exists.
    void m_afterConfirm(std::function<void(MetadataPanel&)> step);
    void m_replace(std::shared_ptr<MetadataPanelContent> editor);

    std::weak_ptr<AppController> m_controller;
    std::shared_ptr<MetadataPanelHost> m_host;
    std::shared_ptr<MetadataPanelContent> m_editor;
};

}  // namespace Corvelane::Controller
