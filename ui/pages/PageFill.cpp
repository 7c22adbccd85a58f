// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/PageFill.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// Lives as a child of the body: it goes with it.
class PageFiller final : public QObject {
public:
    PageFiller(QWidget* body, int minimumHeight) : QObject(body), m_body(body), m_minimum(minimumHeight) {}

    void follow(QScrollArea* scroll, int minimumHeight)
    {
        m_minimum = minimumHeight;
        // A repeated call for the same page skips this and only takes the new minimum; after a
        // move the old viewport is let go first.
        if (m_viewport != scroll->viewport()) {
            if (m_viewport) m_viewport->removeEventFilter(this);
            m_scroll = scroll;
            m_viewport = scroll->viewport();
            m_viewport->installEventFilter(this);
        }
        // Fitted at once, since no resize need follow the call.
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Resize) fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        if (!m_body || !m_viewport || !m_scroll || !m_scroll->widget()) return;
        // Measured in the scrolled content, not the viewport, so the scroll position does not
        // change the result.
        const int above = m_body->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
        // With 120 above and a minimum of 300, a viewport of 800 gives 680; one of 350 leaves 230,
        // so 300 holds.
        m_body->setMinimumHeight(std::max(m_minimum, m_viewport->height() - std::max(0, above)));
    }

    QPointer<QWidget> m_body;
    QPointer<QWidget> m_viewport;
    QPointer<QScrollArea> m_scroll;
    int m_minimum;
};

}  // namespace

void fillScrollingPage(QWidget* body, int minimumHeight)
{
    if (!body) return;
    QScrollArea* scroll = nullptr;
    // Stops at the nearest enclosing scroll area.
    for (QWidget* up = body->parentWidget(); up && !scroll; up = up->parentWidget()) scroll = qobject_cast<QScrollArea*>(up);
    if (!scroll) return;
    PageFiller* filler = nullptr;
    // One filler per body, found again among its children; without Q_OBJECT, qobject_cast could
    // not pick it out.
    for (QObject* child : body->children())
        if (auto* found = dynamic_cast<PageFiller*>(child)) filler = found;
    if (!filler) filler = new PageFiller(body, minimumHeight);
    filler->follow(scroll, minimumHeight);
}

}  // namespace Corvelane::Ui
