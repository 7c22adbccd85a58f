// SPDX-License-Identifier: GPL-3.0-or-later
// The values popup of a filter column: a search field over the column's values with their
// check boxes, under the column's button; a press outside or Escape closes it.
#include "ui/filters/FiltersEditorParts.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/filters/FilterValuesModel.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace Corvelane::Ui::FiltersEditorParts {

ValuesPopup::ValuesPopup(std::weak_ptr<FiltersEditorPresenter> presenter, std::size_t column, QWidget* button, const QString& title)
    : QFrame(button->window()), m_presenter(std::move(presenter)), m_column(column)
{
    setObjectName(QStringLiteral("filterValuesPopup"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // A popup over the panel: a reader meets a dialog named by the column's criterion, not
    // a window's nameless frame.
    exposeAccessibleDialog(*this);
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("filterValuesSearchField"));
    m_search->setPlaceholderText(text("FilterValuesFilterPlaceholder"));
    // The placeholder goes once a letter is typed; the name a reader hears stays.
    m_search->setAccessibleName(m_search->placeholderText());
    m_values = new FilterValuesModel(this);
    m_values->setRowHeight(Theme::largeFontEnabled() ? 23 : 17);
    m_values->checked = [this](int row, bool on) { m_checked(row, on); };
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("filterValuesList"));
    m_list->setAccessibleName(text("FilterValuesListTitle"));
    // Rows of one height: the view lays out only the rows it shows.
    m_list->setUniformItemSizes(true);
    m_list->setModel(m_values);
    // The glass before the search field says what the field does.
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(4);
    auto* logo = new ArtworkView(ArtworkKind::filterValues, this);
    logo->setObjectName(QStringLiteral("filterValuesLogo"));
    logo->setFixedSize(14, 14);
    searchRow->addWidget(logo);
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);
    layout->addWidget(m_list, 1);
    QObject::connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_values->setSearch(m_search->text().toStdString());
        m_fitToRows();
    });
    const bool large = Theme::largeFontEnabled();
    QFont italic = faceFont("Rubik-Italic", large ? 15 : 11);
    italic.setItalic(true);
    m_search->setFont(italic);
    m_list->setFont(faceFont("Rubik-Regular", large ? 15 : 11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, qColor(Theme::Colour::panelBackground));
    setPalette(palette);
    // As wide as its button, 2 points below it.
    const QPoint below = button->mapTo(window(), QPoint(0, button->height() + 2));
    setGeometry(below.x(), below.y(), button->width(), 60);
    qApp->installEventFilter(this);
    reloadData();
    show();
    raise();
    // Opened from the keyboard or the pointer, the keys go on in the popup: its search
    // field first, Tab to the values, Space checks one.
    m_search->setFocus(Qt::PopupFocusReason);
}

ValuesPopup::~ValuesPopup()
{
    qApp->removeEventFilter(this);
}

void ValuesPopup::closeWindow()
{
    qApp->removeEventFilter(this);
    hide();
    deleteLater();
}

void ValuesPopup::reloadData()
{
    const auto presenter = m_presenter.lock();
    if (!presenter || m_column >= presenter->filterColumns.size()) return;
    m_values->setSearch(m_search->text().toStdString());
    m_values->setColumn(presenter->filterColumns[m_column]);
    m_fitToRows();
}

bool ValuesPopup::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QPoint inside = mapFromGlobal(press->globalPosition().toPoint());
        // The press goes on to where it was aimed; only the popup goes away.
        if (!rect().contains(inside)) closeWindow();
    }
    // Space checks the value the keyboard is on; the play/pause shortcut must not have it.
    // Escape closes the popup, not the panel around it.
    if (type == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier &&
        ((watched == m_list && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) ||
         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
          isAncestorOf(static_cast<QWidget*>(watched))))) {
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
        (watched == this || isAncestorOf(static_cast<QWidget*>(watched)))) {
        const auto back = escaped;
        closeWindow();
        if (back) back();
        return true;
    }
    return false;
}

// Fitted to its rows, never past the window's bottom.
void ValuesPopup::m_fitToRows()
{
    const auto& shown = m_values->shown();
    // Every part of its height as the layout gives it: its frame, the layout's margins and
    // spacing, the search row, the list's own frame and its rows at the height the list draws
    // them; a sum of guesses cut the last row of five and showed a scroller.
    int rowHeight = Theme::largeFontEnabled() ? 23 : 17;
    if (!shown.empty()) rowHeight = std::max(rowHeight, m_list->sizeHintForRow(0));
    const QMargins margins = layout()->contentsMargins();
    const QLayoutItem* searchRow = layout()->itemAt(0);
    const int wanted = 2 * frameWidth() + margins.top() + margins.bottom() +
                       (searchRow ? searchRow->sizeHint().height() : m_search->sizeHint().height()) +
                       layout()->spacing() + 2 * m_list->frameWidth() + int(shown.size()) * rowHeight;
    const int room = std::max(60, parentWidget()->height() - y() - 4);
    resize(width(), std::min(wanted, room));
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0) {
        std::string names;
        for (const std::size_t index : shown) names += " \"" + m_values->column().values[index].name + "\"";
        logMessage("Filter values shown:" + names, Util::LogDebug);
    }
}

void ValuesPopup::m_checked(int row, bool on)
{
    const auto presenter = m_presenter.lock();
    const auto& shown = m_values->shown();
    if (!presenter || row < 0 || std::size_t(row) >= shown.size() || m_column >= presenter->filterColumns.size())
        return;
    const auto picked =
        Controller::valuesAfterCheck(presenter->filterColumns[m_column], shown[std::size_t(row)], on, row == 0);
    if (picked) presenter->selectFilterValue(m_column, *picked);
    else reloadData();
}

}  // namespace Corvelane::Ui::FiltersEditorParts
