// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the playlists panel shows: the outline of the playlists and, under it, the box of the
// selected playlist. The outline is the presenter's view and keeps the box filled.

#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <QWidget>

#include <memory>

namespace Corvelane::Ui {

class PlaylistsOutline;
class SelectedPlaylistBoxView;

class PlaylistsPane final : public QWidget {
public:
    explicit PlaylistsPane(QWidget* parent = nullptr);

    PlaylistsOutline* outline() const { return m_outline; }
    SelectedPlaylistBoxView* selectedBox() const { return m_box; }
    // Shows the presenter's tree and selection; none detaches them.
    void setPresenter(std::weak_ptr<Playlists::PlaylistsPanelPresenter> presenter);

private:
    PlaylistsOutline* m_outline;
    SelectedPlaylistBoxView* m_box;
};

}  // namespace Corvelane::Ui
