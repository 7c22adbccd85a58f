// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/MetadataPanel.h"

#include "controller/app/AppController.h"
#include "controller/startup/PopupState.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Controller {

namespace {

// The answers of the discard question, by button index.
enum DiscardAnswer : int { cancelAnswer = 0, saveAnswer = 1, discardAnswer = 2 };

}  // namespace

MetadataPanel::MetadataPanel(AppController& controller, std::shared_ptr<MetadataPanelHost> host)
    : m_controller(controller.weakSelf()), m_host(std::move(host))
{
}

std::shared_ptr<MetadataPanel> MetadataPanel::create(AppController& controller, std::shared_ptr<MetadataPanelHost> host)
{
    return std::shared_ptr<MetadataPanel>(new MetadataPanel(controller, std::move(host)));
}

void MetadataPanel::confirmDiscardChanges(std::function<void(bool)> proceed)
{
    // An editor that is saving has nothing left to lose.
    if (!m_editor || !m_editor->modified || m_editor->saving) {
        proceed(true);
        return;
    }
    const auto controller = m_controller.lock();
    if (!controller) return;
    std::weak_ptr<MetadataPanel> weak = weak_from_this();
    Data::showHtmlPopup(*controller, false, Util::localizedString("MetadataDiscardConfirmTitle"),
                        Util::localizedString("MetadataDiscardConfirmText"), false,
                        {Util::localizedString("CancelButton"), Util::localizedString("MetadataDiscardConfirmSave"),
                         Util::localizedString("MetadataDiscardConfirmDiscard")},
                        false, [weak, proceed = std::move(proceed)](int answer) {
                            const auto self = weak.lock();
                            if (!self) return;
                            switch (answer) {
                            case discardAnswer: proceed(true); break;
                            case cancelAnswer: proceed(false); break;
                            case saveAnswer: {
                                const auto editor = self->m_editor;
                                if (!editor) {
                                    proceed(true);
                                    break;
                                }
                                std::weak_ptr<MetadataPanelContent> weakEditor = editor;
                                // Posted: the editor is inside its own hook when it calls it,
                                // and the hook is cleared once it has run.
                                editor->afterSave = [weak, weakEditor, proceed] {
                                    Dispatch::runOnMain([weak, weakEditor, proceed] {
                                        if (!weak.lock()) return;
                                        proceed(true);
                                        if (const auto saved = weakEditor.lock()) saved->afterSave = nullptr;
                                    });
                                };
                                editor->save();
                                break;
                            }
                            default: break;
                            }
                        });
}

void MetadataPanel::m_afterConfirm(std::function<void(MetadataPanel&)> step)
{
    std::weak_ptr<MetadataPanel> weak = weak_from_this();
    confirmDiscardChanges([weak, step = std::move(step)](bool proceed) {
        if (!proceed) return;
        if (const auto self = weak.lock()) step(*self);
    });
}

void MetadataPanel::m_replace(std::shared_ptr<MetadataPanelContent> editor)
{
    m_editor = std::move(editor);
}

void MetadataPanel::openPanel()
{
    m_host->setPanelOpen(true);
}

void MetadataPanel::closePanel()
{
    m_afterConfirm([](MetadataPanel& self) { self.m_host->setPanelOpen(false); });
}

void MetadataPanel::showNoSelection()
{
    m_afterConfirm([](MetadataPanel& self) {
        if (const auto playing = self.m_host->playingTrack()) {
            self.m_replace(self.m_host->makeTrackEditor({*playing}));
        } else {
            self.m_host->setEditedSection(std::nullopt);
            self.m_replace(self.m_host->makePlaceholder());
        }
        self.m_host->showMetadataPanel();
    });
}

void MetadataPanel::openAlbum(const Data::Album& album)
{
    // The album the editor already edits, shown again because the library changed under its
    // page (the start's folder pass, the watcher, another save): no other album is opened, so
    // nothing typed is at stake. The editor takes the library's change itself and keeps the
    // user's edits; a question here would stand over the panel whose Save the user reaches for.
    if (m_editor && m_editor->editorKind() == MetadataPanelContent::album && m_editor->modified && album.albumId
        && m_editor->editedAlbumId() == album.albumId) {
        m_editor->reloadView(true);
        return;
    }
    m_afterConfirm([album](MetadataPanel& self) {
        if (self.m_editor && self.m_editor->editorKind() == MetadataPanelContent::album) {
            if (!self.m_editor->saving) self.m_editor->refillAlbum(album);
            self.m_editor->reloadView(true);
            return;
        }
        self.m_host->setEditedSection(std::nullopt);
        self.m_replace(self.m_host->makeAlbumEditor(album));
        self.m_editor->reloadView(true);
        self.m_host->showMetadataPanel();
    });
}

void MetadataPanel::openArtist(const Data::Artist& artist)
{
    m_afterConfirm([artist](MetadataPanel& self) {
        if (self.m_editor && self.m_editor->editorKind() == MetadataPanelContent::artist) {
            if (!self.m_editor->saving) {
                self.m_editor->refillArtist(artist);
                self.m_editor->reloadView(true);
            }
            return;
        }
        self.m_host->setEditedSection(std::nullopt);
        self.m_replace(self.m_host->makeArtistEditor(artist));
        self.m_editor->reloadView(true);
        self.m_host->showMetadataPanel();
    });
}

void MetadataPanel::showTracks(const std::vector<Data::Track>& tracks, std::optional<std::int64_t> section)
{
    m_afterConfirm([tracks, section](MetadataPanel& self) {
        if (tracks.empty()) {
            self.showNoSelection();
            return;
        }
        if (self.m_editor && self.m_editor->editorKind() == MetadataPanelContent::tracks) {
            if (!self.m_editor->saving) {
                // The previous and next buttons step through the list these tracks came
                // from, which need not be the one the editor was made for.
                self.m_host->setEditedSection(section);
                self.m_editor->refillTracks(tracks);
                self.m_editor->reloadView(true);
            }
            return;
        }
        self.m_host->setEditedSection(section);
        self.m_replace(self.m_host->makeTrackEditor(tracks));
        self.m_editor->reloadView(true);
        self.m_host->showMetadataPanel();
    });
}

}  // namespace Corvelane::Controller
