// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/MenuItems.h"

#include "foundation/log/Log.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPoint>
#include <QWidget>

#include <algorithm>

namespace Corvelane::Ui {

// Turns a tree of controller items into a live QMenu, logs where its entries lie on the screen,
// and works out where a menu opens under a button. Filling calls itself for each submenu and gives
// a leaf with a callable a connection that holds its own copies of the callable and the title. The
// place log needs a finished menu: its filter goes on the submenus present at construction, so the
// menu is filled first.
void fillMenu(QMenu& menu, const std::vector<Controller::MenuItem>& items, const char* done)
{
    for (const auto& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        const QString title = QString::fromStdString(item.title);
        if (!item.children.empty()) {
            fillMenu(*menu.addMenu(title), item.children, done);
            continue;
        }
        QAction* action = menu.addAction(title);
        // An entry without a callable is greyed even when its item counts as enabled, so one that
        // can be chosen has work to run.
        action->setEnabled(item.enabled() && item.action);
        if (item.action)
            QObject::connect(action, &QAction::triggered, action, [run = item.action, name = item.title, done] {
                run();
                if (done && Util::debugLogging()) logMessage(std::string(done) + " \"" + name + "\"", Util::LogDebug);
            });
    }
}

MenuPlaces::MenuPlaces(QMenu& menu, std::string title) : m_title(std::move(title))
{
    if (!Util::debugLogging()) return;
    // A submenu (Add to Playlist's playlists) logs its entries when it opens, as the menu does.
    menu.installEventFilter(this);
    // The search goes through the whole depth, so submenus of submenus log their entries too.
    for (QMenu* sub : menu.findChildren<QMenu*>()) sub->installEventFilter(this);
}

bool MenuPlaces::eventFilter(QObject* watched, QEvent* event)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || event->type() != QEvent::Show) return false;
    std::string line = m_title;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled()) continue;
        const QRect frame = menu->actionGeometry(action);
        // The geometry is relative to the menu, so its corner is mapped to the screen; width and
        // height need no mapping.
        const QPoint at = menu->mapToGlobal(frame.topLeft());
        line += " \"" + action->text().toStdString() + "\" " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                " " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + ";";
    }
    logMessage(line, Util::LogDebug);
    // False lets the menu go on to handle its own show event.
    return false;
}

QPoint menuPlaceUnder(const QWidget& button, QMenu& menu)
{
    const QWidget* window = button.window();
    const int width = menu.sizeHint().width();
    const QPoint below = button.mapTo(window, QPoint(0, button.height()));
    // In a window 800 wide, a menu 200 wide under a button 60 wide at x 700 would reach 900, so it
    // starts at 700 + 60 - 200 = 560. A menu too wide even for that starts at the window's left
    // edge, 0.
    const int x = below.x() + width > window->width() ? std::max(0, below.x() + button.width() - width) : below.x();
    return window->mapToGlobal(QPoint(x, below.y()));
}

}  // namespace Corvelane::Ui
