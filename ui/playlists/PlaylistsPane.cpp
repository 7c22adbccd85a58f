// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/PlaylistsPane.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/playlists/PlaylistsOutline.h"
#include "ui/playlists/SelectedPlaylistBoxView.h"

#include <QFrame>
#include <QVBoxLayout>

namespace Corvelane::Ui {

PlaylistsPane::PlaylistsPane(QWidget* parent)
    : QWidget(parent), m_outline(new PlaylistsOutline), m_box(new SelectedPlaylistBoxView)
{
    setObjectName(QStringLiteral("playlistsPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_outline, 1);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette separator = line->palette();
    separator.setColor(QPalette::Window, qColor(Theme::Colour::separatorLine));
    line->setPalette(separator);
    // Only the rule between the playlists and the selected one's box: a reader walks from one
    // to the other without meeting a nameless frame between them.
    exposeAccessibleLayout(*line);
    column->addWidget(line);
    column->addWidget(m_box);
    m_outline->setSelectedBox(m_box);
}

void PlaylistsPane::setPresenter(std::weak_ptr<Playlists::PlaylistsPanelPresenter> presenter)
{
    m_box->setPresenter(presenter);
    m_outline->setPresenter(std::move(presenter));
}

}  // namespace Corvelane::Ui
