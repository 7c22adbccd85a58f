// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/AfterFirstFrame.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace Corvelane::Ui {

namespace {

const char* const kWatchName = "corvelaneFirstFrameWatch";

// The window's tasks until its own paint event, which comes once the frame's widgets are
// drawn into the window's back buffer and before the buffer goes to the screen: the tasks are
// queued behind it, so they run after the flush.
class FirstFrameWatch final : public QObject {
public:
    explicit FirstFrameWatch(QWidget& window) : QObject(&window), m_window(&window)
    {
        setObjectName(QString::fromLatin1(kWatchName));
        window.installEventFilter(this);
    }
    void add(std::function<void()> task)
    {
        if (m_painted) return queue(std::move(task));
        m_tasks.push_back(std::move(task));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_window->removeEventFilter(this);
            for (auto& task : std::exchange(m_tasks, {})) queue(std::move(task));
        }
        return false;
    }

private:
    void queue(std::function<void()> task)
    {
        // Through the window: a window deleted meanwhile drops what it queued.
        QMetaObject::invokeMethod(
            m_window, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
    }

    QPointer<QWidget> m_window;
    bool m_painted = false;
    std::vector<std::function<void()>> m_tasks;
};

}  // namespace

void afterFirstFrame(QWidget& window, std::function<void()> task)
{
    auto* watch = window.findChild<FirstFrameWatch*>(QString::fromLatin1(kWatchName), Qt::FindDirectChildrenOnly);
    if (!watch) watch = new FirstFrameWatch(window);
    watch->add(std::move(task));
}

}  // namespace Corvelane::Ui
