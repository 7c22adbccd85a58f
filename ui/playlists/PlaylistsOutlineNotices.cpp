// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/playlists/PlaylistsOutline.h"

#include "ui/kit/AccessibleViews.h"

#include <QTimer>

// What the outline tells a reader beyond its rows: a playlist's new name, once the tree shows it.

namespace Corvelane::Ui {

namespace {

// A reader drops a notification that comes in the flood of events the tree's rebuild sends: the
// name is told a moment after the rebuild that shows it.
constexpr int kTellDelayMs = 1000;

}  // namespace

void PlaylistsOutline::m_tellRename()
{
    if (!m_renameToTell) return;
    const auto [ref, name] = *m_renameToTell;
    const QModelIndex row = indexOf(ref);
    if (!row.isValid() || row.data(Qt::DisplayRole).toString() != name) return;
    m_renameToTell.reset();
    QTimer::singleShot(kTellDelayMs, this, [this, ref = ref, name = name] {
        const QModelIndex shown = indexOf(ref);
        if (shown.isValid() && shown.data(Qt::DisplayRole).toString() == name && hasFocus())
            announceToReader(*window(), name);
    });
}

}  // namespace Corvelane::Ui
