// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SuggestionsWindow.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <unordered_set>

namespace Corvelane::Ui {

namespace {

// The window is a top-level widget, so by default a screen reader would find its rows under the
// application, away from the field they complete. Its accessible parent is the field (or the
// nearest ancestor of the field that the reader sees), and it names itself after the field.
class SuggestionsWindowAccessible final : public QAccessibleWidget {
public:
    explicit SuggestionsWindowAccessible(SuggestionsWindow* window) : QAccessibleWidget(window, QAccessible::Grouping) {}

    QAccessibleInterface* parent() const override
    {
        if (const QAccessibleInterface* field = m_field()) return const_cast<QAccessibleInterface*>(field);
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            if (const QAccessibleInterface* field = m_field()) return field->text(QAccessible::Name);
        return QAccessibleWidget::text(kind);
    }

private:
    const QAccessibleInterface* m_field() const
    {
        const auto* window = static_cast<const SuggestionsWindow*>(widget());
        for (QWidget* up = window->parentElement(); up; up = up->parentWidget())
            if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up); found && !found->state().invisible)
                return found;
        return nullptr;
    }
};

// The windows alive now. The factory is asked about every object a reader meets, the web
// engine's among them, whose classes carry no type information: a dynamic_cast there crashes,
// so the factory looks the object up instead.
std::unordered_set<const QObject*>& liveWindows()
{
    static std::unordered_set<const QObject*> windows;
    return windows;
}

QAccessibleInterface* suggestionsAccessible(const QString&, QObject* object)
{
    if (!liveWindows().count(object)) return nullptr;
    return new SuggestionsWindowAccessible(static_cast<SuggestionsWindow*>(static_cast<QWidget*>(object)));
}

}  // namespace

void SuggestionsContentView::drawView(QPainter& p)
{
    p.fillRect(QRectF(0, 0, width(), height()), qColor(Theme::Colour::panelHeaderBackground));
}

SuggestionsWindow::SuggestionsWindow(QWidget* field)
    // A tool tip window is never activated and never takes the keyboard, on X11 and offscreen;
    // whatever style is asked for elsewhere, it stays borderless.
    : QWidget(field, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::NoDropShadowWindowHint),
      m_content(new SuggestionsContentView(this))
{
    static const bool installed = [] {
        QAccessible::installFactory(suggestionsAccessible);
        return true;
    }();
    (void)installed;
    liveWindows().insert(static_cast<QObject*>(this));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

SuggestionsWindow::~SuggestionsWindow()
{
    liveWindows().erase(static_cast<QObject*>(this));
}

}  // namespace Corvelane::Ui
