// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program's metadata panel makes its editors from: the album, artist and track
// editors over the library, the undo history and the pictures of the application, and the
// window's part in opening and showing the panel. The library opens after the panel exists,
// so it is looked up each time an editor is made. Main thread.

#include "controller/app/MetadataPanel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
class PictureSource;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {
class ListModel;
class UndoStack;
}  // namespace Corvelane::Controller

namespace Corvelane::Controller::Editor {

// The panel's content while nothing that could be edited is selected: nothing to save.
class MetadataNoSelection final : public MetadataPanelContent {
public:
    int editorKind() const override { return MetadataPanelContent::placeholder; }
    void save() override {}
    void reloadView(bool) override {}
};

class MetadataEditorHost final : public MetadataPanelHost {
public:
    struct Links {
        // The open library; none while it is closed, and then only the placeholder is made.
        std::function<std::shared_ptr<Data::LibraryDatabase>()> database;
        // The application's one undo history; lives as long as the program.
        UndoStack* undoStack = nullptr;
        // Where covers that are addresses come from; may give none.
        std::function<std::shared_ptr<Data::PictureSource>()> pictures;
        std::function<std::shared_ptr<Data::LibraryPreferences>()> preferences;
        // The track the audio output plays now, when it runs.
        std::function<std::optional<Data::Track>()> playingTrack;
        // Shows the text of a failed save, undo or redo; any thread.
        std::function<void(const std::string& text)> reportFailure;
        // A question in the window's popup (title, text, buttons); the answer gets the index
        // pressed. Main thread. None: the track editor's ReplayGain button offers no album.
        std::function<void(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                           std::function<void(int)> answer)>
            ask;
        // The window shows or hides the panel; none without a window.
        std::function<void(bool open)> panelOpenChanged;
        // The window brings the panel's new editor into view; none without a window.
        std::function<void()> panelContentChanged;
        // The list models of the shown page's sections, in section order (null where a
        // section has none); none without a page. The track editor's previous and next
        // buttons step through the one of the edited section.
        std::function<std::vector<std::shared_ptr<ListModel>>()> sectionLists;
    };

    explicit MetadataEditorHost(Links links);

    std::shared_ptr<MetadataPanelContent> makePlaceholder() override;
    std::shared_ptr<MetadataPanelContent> makeAlbumEditor(const Data::Album& album) override;
    std::shared_ptr<MetadataPanelContent> makeArtistEditor(const Data::Artist& artist) override;
    std::shared_ptr<MetadataPanelContent> makeTrackEditor(const std::vector<Data::Track>& tracks) override;
    std::optional<Data::Track> playingTrack() override;
    void setEditedSection(std::optional<std::int64_t> section) override;
    // Stores "MetadataIsPanelOpen" ("1" or "0"), then lets the window follow.
    void setPanelOpen(bool open) override;
    void showMetadataPanel() override;

    // The section of the shown page whose selection the track editor follows.
    const std::optional<std::int64_t>& editedSection() const { return m_source->section; }

private:
    // The library and pictures the next editor works with, kept for as long as the editors
    // made with them may hold plain references to them (the panel drops its editor first).
    bool m_take();

    Links m_links;
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::PictureSource> m_pictures;
    std::shared_ptr<Data::LibraryDatabase> m_retiredDatabase;
    std::shared_ptr<Data::PictureSource> m_retiredPictures;
    // Shared with the track editors, which may outlive the host (a save holds its editor).
    struct SourceState {
        std::optional<std::int64_t> section;
        std::function<std::vector<std::shared_ptr<ListModel>>()> sectionLists;
    };
    std::shared_ptr<SourceState> m_source;
};

}  // namespace Corvelane::Controller::Editor
