// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/ValidatedMenu.h"

#include <QAction>
#include <QMenu>

namespace Corvelane::Ui {

// Applies each action's rule once when it is added, then reruns the whole list when a watched menu
// opens or revalidate is called.
void ValidatedMenus::add(QAction* action, std::function<bool()> enabled)
{
    m_items.emplace_back(action, std::move(enabled));
    action->setEnabled(m_items.back().second());
}

void ValidatedMenus::watch(QMenu* menu)
{
    // The connection ends with the menu; this object must outlive it, since the lambda holds this.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { revalidate(); });
}

void ValidatedMenus::revalidate()
{
    for (auto& [action, enabled] : m_items) action->setEnabled(enabled());
}

}  // namespace Corvelane::Ui
