// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/ModalKeyboard.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace Corvelane::Ui {

namespace {

std::vector<const QWindow*> lineage(const QWindow& window)
{
    std::vector<const QWindow*> up;
    for (const QWindow* w = &window; w; w = w->parent() ? w->parent() : w->transientParent()) up.push_back(w);
    return up;
}

}  // namespace

bool blockedByModal(const QWindow& window, const QWindow& modal)
{
    if (&window == &modal || !modal.isVisible()) return false;
    // What the modal window itself opened (a menu, a pop-up list) is above it, not under it.
    for (const QWindow* up : lineage(window))
        if (up == &modal) return false;
    if (modal.modality() == Qt::ApplicationModal) return true;
    if (modal.modality() != Qt::WindowModal) return false;
    const auto ancestors = lineage(modal);
    for (const QWindow* up : lineage(window))
        for (const QWindow* theirs : ancestors)
            if (up == theirs) return true;
    return false;
}

void keepKeyboardOnModalWindows()
{
    auto* app = qGuiApp;
    // Once per application: a second connection would only ask twice.
    static QPointer<QGuiApplication> installedOn;
    if (!app || installedOn == app) return;
    installedOn = app;
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow* focused) {
        QWindow* modal = QGuiApplication::modalWindow();
        if (!focused || !modal || !blockedByModal(*focused, *modal)) return;
        // Asked after the focus change is through, so that the display's own handling of it
        // does not undo the request.
        QMetaObject::invokeMethod(
            modal,
            [modal = QPointer<QWindow>(modal)] {
                if (modal && modal->isVisible() && QGuiApplication::modalWindow() == modal &&
                    QGuiApplication::focusWindow() != modal)
                    modal->requestActivate();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace Corvelane::Ui
