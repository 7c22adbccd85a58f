// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/MenuItems.h"

#include <QAction>
#include <QMenu>

namespace Corvelane::Ui {

void fillMenu(QMenu& menu, const std::vector<Controller::MenuItem>& items)
{
    for (const auto& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        const QString title = QString::fromStdString(item.title);
        if (!item.children.empty()) {
            fillMenu(*menu.addMenu(title), item.children);
            continue;
        }
        QAction* action = menu.addAction(title);
        action->setEnabled(item.enabled() && item.action);
        if (item.action)
            QObject::connect(action, &QAction::triggered, action, [run = item.action] { run(); });
    }
}

}  // namespace Corvelane::Ui
