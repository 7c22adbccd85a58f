// SPDX-License-Identifier: GPL-3.0-or-later
// What a reader is told unasked: a notice of the window (a track change, a toggle's new state),
// each kept to its own words. Main thread.
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ReaderInterfaces.h"

#include <QAccessible>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace Corvelane::Ui {

using namespace ReaderInterfaces;

namespace {

// Hides the notice when its window hides: shown when the window comes back, it would be heard
// again, telling what was told long before.
class NoticeWithWindow final : public QObject {
public:
    NoticeWithWindow(QWidget& notice, QWidget& window) : QObject(&notice), m_notice(notice)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) m_notice.hide();
        return false;
    }

private:
    QWidget& m_notice;
};

}  // namespace

void announceToReader(QWidget& window, const QString& text)
{
    // A window not on show tells nothing: its reader could not hear it now, and would later.
    if (!QAccessible::isActive() || text.isEmpty() || !window.isVisible()) return;
    static const QString name = QStringLiteral("readerAnnouncement");
    static const char* const age = "readerAnnouncementAge";
    // A few notices in turn, each keeping its own words: a reader reads a notice's name when it
    // gets round to the event, and one notice renamed by the next announcement (a page's title
    // right after a rating's stars) would be read with the newer words, twice. An edit of a
    // list tells two (what it did, then the row the keyboard comes to), so a few edits in a row
    // each keep theirs.
    constexpr int kNotices = 8;
    static qint64 told = 0;
    const auto made = window.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QWidget* notice = nullptr;
    if (made.size() >= kNotices) {
        notice = *std::min_element(made.begin(), made.end(), [](const QWidget* a, const QWidget* b) {
            return a->property(age).toLongLong() < b->property(age).toLongLong();
        });
    } else {
        // A point of the window that draws nothing and lets the pointer through: the reader
        // reads only shown objects, so the notice must show to be heard.
        notice = new QWidget(&window);
        notice->setObjectName(name);
        notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        notice->setFocusPolicy(Qt::NoFocus);
        notice->setGeometry(0, 0, 1, 1);
        exposeRole(*notice, QAccessible::Notification);
        new NoticeWithWindow(*notice, window);
    }
    notice->setProperty(age, ++told);
    // Shown again with its new text: the reader hears it come into view, each time.
    notice->hide();
    notice->setAccessibleName(text);
    notice->show();
}

void setAccessibleText(QWidget& view, const QString& text)
{
    if (view.accessibleName() == text) return;
    view.setAccessibleName(text);
    if (view.hasFocus() && !text.isEmpty() && QAccessible::isActive())
        if (QWidget* window = view.window()) announceToReader(*window, text);
}

}  // namespace Corvelane::Ui
