// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/CreditsTable.h"

#include "artwork/stylekit/StyleKit.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/SmallViewRules.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/kit/ThemeAdapters.h"

#include <QHeaderView>
#include <QPainter>

namespace Corvelane::Ui {

namespace {

// Fills a two-column table with roles and people and paints the lines between credits itself.
// setCredits flattens the credits into rows and keeps one flag per row in m_separators, which
// paintEvent reads through drawsSeparator. Each row holds its person twice: an item that speaks
// the name, and a field over it that shows the name and passes its clicks to linkClicked.
constexpr int kMinimumWidth = 500;

}  // namespace

CreditsTable::CreditsTable(QWidget* parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("creditsTable"));
    // In the page's credits box and in the popover alike, a reader hears the credits by name.
    setAccessibleName(QString::fromStdString(Util::localizedString("CreditsTitle")));
    setColumnCount(2);
    // Tab leaves the table for the next control.
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The name column takes whatever width the role column, fitted to its contents in setCredits,
    // leaves over.
    horizontalHeader()->setStretchLastSection(true);
    // The grid would put a line under each row; paintEvent draws only those between credits.
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    const bool dark = Theme::darkModeEnabled();
    QPalette colours = palette();
    colours.setColor(QPalette::Base, dark ? qColor(Artwork::StyleKit::mainViewBg_dark()) : QColor(Qt::white));
    setPalette(colours);
}

QColor CreditsTable::separatorColour()
{
    return Theme::darkModeEnabled() ? qColor(Artwork::StyleKit::settingsLine_dark()) : QColor(Qt::darkGray);
}

void CreditsTable::setCredits(const std::vector<Streaming::Credit>& credits)
{
    std::vector<std::size_t> counts;
    for (const auto& credit : credits) counts.push_back(credit.contributors.size());
    // Only the counts go in and only indexes come back, so each row is resolved below against the
    // same `credits` in the same order.
    const auto rows = Controller::creditRows(counts);
    // A role item is set only on rows that show one, so an old role would otherwise stay on a row
    // that now has none.
    clearContents();
    setRowCount(int(rows.size()));
    m_separators.assign(rows.size(), false);
    const bool dark = Theme::darkModeEnabled();
    const QColor roleColour = dark ? QColor(Qt::white) : qColor(Artwork::StyleKit::whiteTextColor());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto& credit = credits[rows[row].credit];
        const auto& contributor = credit.contributors[rows[row].contributor];
        if (Controller::creditRowShowsRole(rows, row)) {
            auto* role = new QTableWidgetItem(QString::fromStdString(credit.role));
            role->setForeground(roleColour);
            setItem(int(row), 0, role);
        }
        // The link decides both looks and behaviour: without one the name is grey and the field's
        // links are switched off below.
        const QColor colour = contributor.link ? roleColour : QColor(Qt::lightGray);
        // The item names the person for a reader; the field over it draws the name.
        auto* person = new QTableWidgetItem;
        person->setData(Qt::AccessibleTextRole, QString::fromStdString(contributor.name));
        person->setForeground(colour);
        setItem(int(row), 1, person);
        auto* field = new MultipleLinksTextField;
        field->setObjectName(QStringLiteral("creditLink") + QString::number(row));
        field->setValues({Controller::creditLinkItem(contributor, credit.role)});
        field->setLinksEnabled(contributor.link.has_value());
        field->setTextColor(colour);
        field->setTextFont(font());
        // linkClicked is looked up at the click, so it may be assigned after the credits are set;
        // while it is empty, a click does nothing.
        field->linkTextClicked = [this](const Data::LinkItem* link, MultipleLinksTextField&) {
            if (link && link->linkEnabled && linkClicked) linkClicked(*link);
        };
        // The table takes ownership of the field, as setItem does of the items.
        setCellWidget(int(row), 1, field);
        m_separators[row] = Controller::creditRowDrawsSeparator(rows, row);
    }
    resizeColumnToContents(0);
    // The separators are not part of the table's model, so a change in them needs its own repaint.
    viewport()->update();
}

bool CreditsTable::drawsSeparator(int row) const
{
    // The bounds are tested before the flag is read, so a row outside the last setCredits answers
    // false.
    return row >= 0 && std::size_t(row) < m_separators.size() && m_separators[std::size_t(row)];
}

QSize CreditsTable::sizeHint() const
{
    // Frame and rows together, so that at this height no row needs scrolling: a frame of 1 and
    // three rows of 30 give 92.
    int height = 2 * frameWidth();
    for (int row = 0; row < rowCount(); ++row) height += rowHeight(row);
    return {std::max(kMinimumWidth, QTableWidget::sizeHint().width()), height};
}

void CreditsTable::paintEvent(QPaintEvent* event)
{
    // The base class paints background and cells first; the lines would vanish under them in the
    // other order.
    QTableWidget::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(QPen(separatorColour(), 1));
    for (int row = 0; row < rowCount(); ++row) {
        if (!drawsSeparator(row)) continue;
        // The row's last pixel line, with scrolling already counted in: a row at 60 with height 30
        // gives 89, and the half added below runs the pen through the middle of that pixel.
        const int y = rowViewportPosition(row) + rowHeight(row) - 1;
        painter.drawLine(QPointF(0, y + 0.5), QPointF(viewport()->width(), y + 0.5));
    }
}

}  // namespace Corvelane::Ui
