// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/MetadataEditorHost.h"

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/PictureSource.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/ArtistDetailsModel.h"
#include "presenters/metadata/MetadataSourceList.h"
#include "presenters/metadata/ReplayGainRecompute.h"
#include "presenters/metadata/TrackEditSave.h"
#include "presenters/metadata/TrackMetadataPresenter.h"

#include <utility>

namespace Corvelane::Controller::Editor {

namespace {

MetadataSourceList metadataSourceOf(const std::optional<std::int64_t>& section,
                                    const std::function<std::vector<std::shared_ptr<ListModel>>()>& sectionLists)
{
    MetadataSourceList source;
    source.section = section;
    // Without a section there is nothing to step through: the lists are not asked for.
    if (section && sectionLists) source.lists = sectionLists();
    return source;
}

}  // namespace

MetadataEditorHost::MetadataEditorHost(Links links)
    : m_links(std::move(links)), m_source(std::make_shared<SourceState>())
{
    m_source->sectionLists = m_links.sectionLists;
}

bool MetadataEditorHost::m_take()
{
    auto database = m_links.database ? m_links.database() : nullptr;
    if (!database || !m_links.undoStack) return false;
    // The editor being replaced still holds the previous library and pictures until the
    // panel drops it, right after this: they are kept until the next editor is made.
    m_retiredDatabase = std::exchange(m_database, std::move(database));
    m_retiredPictures = std::exchange(m_pictures, m_links.pictures ? m_links.pictures() : nullptr);
    return true;
}

std::shared_ptr<MetadataPanelContent> MetadataEditorHost::makePlaceholder()
{
    return std::make_shared<MetadataNoSelection>();
}

std::shared_ptr<MetadataPanelContent> MetadataEditorHost::makeAlbumEditor(const Data::Album& album)
{
    if (!m_take()) return makePlaceholder();
    auto editor = AlbumDetailsModel::create(*m_database, *m_links.undoStack, album, m_pictures.get());
    editor->onSaveError = m_links.reportFailure;
    // The panel's ReplayGain button: the album shown then, analysed again. The editor holds
    // the library only weakly, as the track editor does.
    std::weak_ptr<AlbumDetailsModel> weakEditor = editor;
    std::weak_ptr<Data::LibraryDatabase> weakDatabase = m_database;
    editor->recomputeReplayGain = [weakEditor, weakDatabase] {
        const auto shown = weakEditor.lock();
        const auto database = weakDatabase.lock();
        if (!shown || !database || shown->readOnly() || shown->replayGainButtonHidden()) return;
        ReplayGainServices services = defaultReplayGainServices();
        services.showButton = [weakEditor](const ReplayGainButtonState& state) {
            if (const auto editor = weakEditor.lock()) editor->showReplayGainButton(state);
        };
        recomputeAlbumReplayGain(weakEditor, shown->editedAlbum(), database, std::move(services));
    };
    return editor;
}

std::shared_ptr<MetadataPanelContent> MetadataEditorHost::makeArtistEditor(const Data::Artist& artist)
{
    if (!m_take()) return makePlaceholder();
    auto editor = ArtistDetailsModel::create(*m_database, *m_links.undoStack, artist, m_pictures.get());
    editor->onSaveError = m_links.reportFailure;
    return editor;
}

std::shared_ptr<MetadataPanelContent> MetadataEditorHost::makeTrackEditor(const std::vector<Data::Track>& tracks)
{
    if (tracks.empty() || !m_take()) return makePlaceholder();
    auto editor = TrackMetadataPresenter::create(*m_database, tracks, m_pictures.get());
    editor->saveWork = makeTrackEditSaveWork(*m_database, *m_links.undoStack, m_links.reportFailure);
    // The list is looked up at each use: the page's lists and the edited section change
    // while the editor lives.
    std::weak_ptr<SourceState> source = m_source;
    editor->canSelectNeighbour = [source](bool next) {
        const auto state = source.lock();
        return state && canSelectNeighbourIn(metadataSourceOf(state->section, state->sectionLists), next);
    };
    editor->selectNeighbour = [source](bool next) {
        if (const auto state = source.lock())
            selectNeighbourIn(metadataSourceOf(state->section, state->sectionLists), next);
    };
    // The File tab's ReplayGain button. The editor holds the library only weakly here: the
    // library may close while the panel stays open.
    std::weak_ptr<TrackMetadataPresenter> weakEditor = editor;
    std::weak_ptr<Data::LibraryDatabase> weakDatabase = m_database;
    editor->recomputeReplayGain = [weakEditor, weakDatabase, ask = m_links.ask] {
        const auto shown = weakEditor.lock();
        const auto database = weakDatabase.lock();
        if (!shown || !database) return;
        auto question = ask ? ask
                            : [](const std::string&, const std::string&, const std::vector<std::string>&,
                                 std::function<void(int)> answer) { answer(1); };
        recomputeReplayGain(shown, database, panelReplayGainServices(weakEditor, std::move(question)));
    };
    return editor;
}

std::optional<Data::Track> MetadataEditorHost::playingTrack()
{
    return m_links.playingTrack ? m_links.playingTrack() : std::nullopt;
}

void MetadataEditorHost::setEditedSection(std::optional<std::int64_t> section)
{
    m_source->section = section;
}

void MetadataEditorHost::setPanelOpen(bool open)
{
    if (auto preferences = m_links.preferences ? m_links.preferences() : nullptr)
        preferences->setValue("MetadataIsPanelOpen", open ? "1" : "0");
    if (m_links.panelOpenChanged) m_links.panelOpenChanged(open);
}

void MetadataEditorHost::showMetadataPanel()
{
    if (m_links.panelContentChanged) m_links.panelContentChanged();
}

}  // namespace Corvelane::Controller::Editor
