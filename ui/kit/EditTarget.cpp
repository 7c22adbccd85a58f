// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/EditTarget.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace Corvelane::Ui {

namespace {

// Remembers the last focus widget outside menus, so that focused() can look past an open menu and
// of() can climb from there to a target. The QPointer turns null if that widget is destroyed, and
// focused() then returns null.
QPointer<QWidget>& focusBeforeMenuBar()
{
    static QPointer<QWidget> widget;
    return widget;
}

}  // namespace

EditTarget* EditTarget::focused()
{
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus)) focus = focusBeforeMenuBar();
    return of(focus);
}

void EditTarget::followFocus()
{
    if (!qApp) return;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        // A null now, as when the application loses the focus, keeps the remembered widget.
        if (now && !qobject_cast<QMenuBar*>(now) && !qobject_cast<QMenu*>(now)) focusBeforeMenuBar() = now;
    });
}

EditTarget* EditTarget::of(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* target = dynamic_cast<EditTarget*>(at)) return target;
    return nullptr;
}

}  // namespace Corvelane::Ui
