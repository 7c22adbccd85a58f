// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/ModalKeyboard.h"

#include <QEvent>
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

namespace {

// Asked after the event in hand is through, so that the display's own handling of it does not
// undo the request.
void askAgainLater(QWindow* modal)
{
    QMetaObject::invokeMethod(
        modal,
        [modal = QPointer<QWindow>(modal)] {
            if (!modal || !modal->isExposed() || QGuiApplication::modalWindow() != modal) return;
            QWindow* focused = QGuiApplication::focusWindow();
            if (focused != modal && (!focused || blockedByModal(*focused, *modal))) modal->requestActivate();
        },
        Qt::QueuedConnection);
}

// A modal window's first activation can be asked before the display maps it, and be lost
// there: once it is on the screen it asks again, unless the keyboard is already in it or in a
// window it does not block.
class ModalExposure final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            if (auto* window = qobject_cast<QWindow*>(object); window && window == QGuiApplication::modalWindow())
                askAgainLater(window);
        return false;
    }
};

}  // namespace

void keepKeyboardOnModalWindows()
{
    auto* app = qGuiApp;
    // Once per application: a second connection would only ask twice.
    static QPointer<QGuiApplication> installedOn;
    if (!app || installedOn == app) return;
    installedOn = app;
    app->installEventFilter(new ModalExposure(app));
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow* focused) {
        QWindow* modal = QGuiApplication::modalWindow();
        if (focused && modal && blockedByModal(*focused, *modal)) askAgainLater(modal);
    });
}

}  // namespace Corvelane::Ui
