// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/SaveProgressOverlay.h"

#include "ui/controls/ProgressView.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace Corvelane::Ui {

// Covers a panel with a progress ring: show() sizes, reveals and raises a child view of the panel,
// or hides it when there is no progress, and the event filter refits that view whenever the panel
// is resized.
SaveProgressOverlay::SaveProgressOverlay(QWidget* panel)
    : QObject(panel), m_panel(panel), m_view(new ProgressView(panel))
{
    m_view->setObjectName(QStringLiteral("metadataSaveProgress"));
    m_view->setBackgroundColor(QColor(0, 0, 0, 178));
    m_view->setTransparent(true);
    m_view->hide();
    panel->installEventFilter(this);
}

void SaveProgressOverlay::show(std::optional<float> progress)
{
    if (!progress) {
        m_view->hide();
        return;
    }
    m_view->setProgress(std::clamp(*progress, 0.0f, 1.0f));
    m_view->setGeometry(m_panel->rect());
    m_view->show();
    m_view->raise();
}

bool SaveProgressOverlay::isShown() const
{
    return m_view->isVisibleTo(m_panel);
}

bool SaveProgressOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The view is put in no layout here, so it must be refitted by hand; returning false leaves
    // the panel its own resize.
    if (watched == m_panel && event->type() == QEvent::Resize) m_view->setGeometry(m_panel->rect());
    return false;
}

}  // namespace Corvelane::Ui
