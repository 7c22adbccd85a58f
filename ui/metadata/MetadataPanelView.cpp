// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/MetadataPanelView.h"

#include "controller/app/MetadataPanel.h"
#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/ArtistDetailsModel.h"
#include "presenters/metadata/TrackMetadataPresenter.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Alert.h"
#include "ui/metadata/AlbumPanel.h"
#include "ui/metadata/ArtistPanel.h"
#include "ui/metadata/NoSelectionView.h"
#include "ui/metadata/TrackPanel.h"

#include <QKeyEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

namespace Corvelane::Ui {

// The frame owns the state: the view goes with the frame, whoever deletes it.
struct MetadataPanelView::Impl final : public QWidget {
    explicit Impl(Links l) : links(std::move(l)), stack(new QStackedLayout(this))
    {
        setObjectName(QStringLiteral("metadataPanelContent"));
        setMinimumWidth(300);
        // Closed, the panel still follows the chosen row.
        keepQuietWhileHidden(*this);
        stack->setContentsMargins(0, 0, 0, 0);
    }
    Links links;
    QStackedLayout* stack;
    QPointer<QWidget> shown;

protected:
    // Escape closes the panel as its Close does, asking about unsaved edits first; the keyboard
    // then goes back to the main window.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier || !links.closePanel)
            return QWidget::keyPressEvent(event);
        event->accept();
        links.closePanel();
    }
};

class MetadataPanelView::Guard {
public:
    explicit Guard(Impl* frame) : pointer(frame) {}
    QPointer<Impl> pointer;
};

MetadataPanelView::MetadataPanelView(Links links)
    : m_impl(new Impl(std::move(links))), m_guard(std::make_unique<Guard>(m_impl))
{
    showEditor(nullptr);
}

MetadataPanelView::~MetadataPanelView()
{
    if (m_guard->pointer && !m_guard->pointer->parent()) delete m_guard->pointer.data();
}

QWidget* MetadataPanelView::widget() const
{
    return m_guard->pointer.data();
}

QWidget* MetadataPanelView::editorView() const
{
    return m_guard->pointer ? m_guard->pointer->shown.data() : nullptr;
}

void MetadataPanelView::showEditor(const std::shared_ptr<Controller::MetadataPanelContent>& editor)
{
    if (!m_guard->pointer) return;
    auto& d = *m_impl;
    // The old view lets go of its editor before the new one binds to it; the old view is
    // deleted once its own events are over (its close button may be what asked for this).
    int page = 0;
    if (QWidget* old = d.shown) {
        if (auto* panel = dynamic_cast<TrackPanel*>(old)) {
            page = panel->page();
            panel->detach();
        }
        if (auto* album = dynamic_cast<AlbumPanel*>(old)) album->detach();
        if (auto* artist = dynamic_cast<ArtistPanel*>(old)) artist->detach();
        d.stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    QWidget* view = nullptr;
    if (const auto tracks = std::dynamic_pointer_cast<Controller::TrackMetadataPresenter>(editor)) {
        TrackPanel::Links links;
        links.closePanel = d.links.closePanel;
        links.suggestions = d.links.suggestions;
        links.revealFile = d.links.revealFile;
        links.showMessage = d.links.showMessage;
        auto* panel = new TrackPanel(tracks, std::move(links), &d);
        // The page the user was on survives a new editor.
        panel->showPage(page);
        view = panel;
    } else if (const auto album = std::dynamic_pointer_cast<Controller::Editor::AlbumDetailsModel>(editor)) {
        AlbumPanel::Links links;
        links.closePanel = d.links.closePanel;
        const auto suggestions = d.links.suggestions;
        links.artistSuggestions = [suggestions](const std::string& typed) {
            return suggestions ? suggestions(8, typed) : std::vector<Controller::Editor::SuggestionItem>{};
        };
        links.openPanel = d.links.openPanel;
        view = new AlbumPanel(album, std::move(links), &d);
    } else if (const auto artist = std::dynamic_pointer_cast<Controller::Editor::ArtistDetailsModel>(editor)) {
        ArtistPanel::Links links;
        links.closePanel = d.links.closePanel;
        links.openPanel = d.links.openPanel;
        view = new ArtistPanel(artist, std::move(links), &d);
    } else {
        auto* none = new NoSelectionView(&d);
        none->closeRequested = d.links.closePanel;
        view = none;
    }
    d.stack->addWidget(view);
    d.stack->setCurrentWidget(view);
    d.shown = view;
}

}  // namespace Corvelane::Ui
