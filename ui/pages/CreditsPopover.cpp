// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/CreditsPopover.h"

#include "artwork/stylekit/StyleKit.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/CreditsTable.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace Corvelane::Ui {

namespace {

constexpr int kMargin = 12;
// A long list scrolls inside the popover rather than running off the screen.
constexpr int kHighestTable = 480;

// In the window's coordinates, where the scripts click.
std::string placeOf(const QWidget& widget)
{
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(widget.width()) + "x" +
           std::to_string(widget.height());
}

}  // namespace

CreditsPopover::CreditsPopover(QWidget* parent) : QFrame(parent ? parent->window() : nullptr), m_table(new CreditsTable(this))
{
    hide();
    setObjectName(QStringLiteral("creditsPopover"));
    setAccessibleName(QString::fromStdString(Util::localizedString("CreditsTitle")));
    setFrameShape(QFrame::StyledPanel);
    // A popup over the page: a reader meets a dialog of its title, not a window's nameless frame.
    exposeAccessibleDialog(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(m_table);
    m_table->linkClicked = [this](const Data::LinkItem& link) {
        // The link is handed on first: closing may let the popover go.
        if (linkClicked) linkClicked(link);
        close();
    };
}

void CreditsPopover::setCredits(const std::vector<Streaming::Credit>& credits)
{
    const bool dark = Theme::darkModeEnabled();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, dark ? qColor(Artwork::StyleKit::mainViewBg_dark()) : QColor(Qt::white));
    setPalette(colours);
    setAutoFillBackground(true);
    m_table->setFont(font());
    m_table->setCredits(credits);
}

void CreditsPopover::resizeView()
{
    const QSize table = m_table->sizeHint();
    m_table->setFixedSize(table.width(), std::min(table.height(), kHighestTable));
    setFixedSize(m_table->width() + 2 * kMargin, m_table->height() + 2 * kMargin);
}

void CreditsPopover::showRelativeTo(QWidget* anchor, Qt::Edge edge)
{
    QWidget* over = parentWidget();
    if (isVisible() || !anchor || !over) return;
    const QPoint below = anchor->mapTo(over, QPoint(0, anchor->height()));
    const QPoint above = anchor->mapTo(over, QPoint(0, -height()));
    QPoint at = edge == Qt::BottomEdge ? below : above;
    at.setX(std::clamp(at.x(), 0, std::max(0, over->width() - width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, over->height() - height())));
    move(at);
    raise();
    show();
    qApp->installEventFilter(this);
    m_placesDue = Util::UserDefaults::getInteger("EnableDebugLogs") != 0;
}

bool CreditsPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A press anywhere but on the popover puts it away, as a transient popover goes.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget != this && !isAncestorOf(widget)) close();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void CreditsPopover::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

void CreditsPopover::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!m_placesDue) return;
    // Painted: the window is on the screen and laid out, and takes clicks.
    m_placesDue = false;
    std::string line = "Credits popover shown: " + placeOf(*this) + ";";
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (QWidget* cell = m_table->cellWidget(row, 1))
            line += " " + cell->objectName().toStdString() + " " + placeOf(*cell) + ";";
    logMessage(line, Util::LogDebug);
}

}  // namespace Corvelane::Ui
