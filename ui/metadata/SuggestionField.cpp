// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/SuggestionField.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "ui/controls/BorderView.h"
#include "ui/controls/SuggestionsWindow.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

constexpr int kVisibleSuggestionRows = 8;
constexpr int kCoverSide = 32;

// The list's rows draw nothing of their own: each is the row view laid over it, which shows the
// labels and the highlight. The rows keep their words for whoever reads the list.
class RowViewDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};

// One suggestion's row: its name, under it the detail of a detailed row, and the cover before them.
HighlightingView* makeSuggestionRow(const Controller::Editor::SuggestionItem& item, bool detailed)
{
    auto* row = new HighlightingView;
    row->setObjectName(QStringLiteral("suggestionRow"));
    // The list under it follows the pointer and takes the clicks.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    QPixmap cover;
    if (detailed && !item.imageData.empty() && cover.loadFromData(item.imageData.data(), uint(item.imageData.size()))) {
        auto* image = new QLabel;
        image->setPixmap(cover.scaled(kCoverSide, kCoverSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->setFixedSize(kCoverSide, kCoverSide);
        line->addWidget(image);
    }
    auto* words = new QVBoxLayout;
    words->setContentsMargins(0, 0, 0, 0);
    words->setSpacing(0);
    // Direct children of the row, whose colours the highlight sets.
    auto* name = new QLabel(QString::fromStdString(item.name), row);
    words->addWidget(name);
    if (detailed) words->addWidget(new QLabel(QString::fromStdString(item.string2), row));
    line->addLayout(words, 1);
    row->setIsHighlighted(false);
    return row;
}

}  // namespace

CompletionSelection completionSelection(const QString& text, int rememberedStart)
{
    const int length = int(text.size());
    int start = std::clamp(rememberedStart, 0, length);
    // A start between the halves of a pair would select half a character.
    if (start > 0 && start < length && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
        --start;
    return {start, length - start};
}

SuggestionField::SuggestionField(QWidget* parent) : QLineEdit(parent)
{
    QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString&) { m_textEdited(); });
    QObject::connect(this, &QLineEdit::editingFinished, this, [this] {
        cancelSuggestions();
        if (committed) committed();
    });
}

SuggestionField::~SuggestionField() = default;

bool SuggestionField::suggestionsShown() const
{
    return m_window && m_window->isVisible();
}

void SuggestionField::cancelSuggestions()
{
    if (m_window) m_window->hide();
}

void SuggestionField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The highlight moves in the list; the caret stays where it is.
        if (!suggestionsShown()) return;
        const bool moved = event->key() == Qt::Key_Up ? m_highlight.moveUp() : m_highlight.moveDown();
        if (moved) m_takeHighlighted();
        return;
    }
    case Qt::Key_Escape:
        // Without suggestions on show the key goes on to the panel, which hands the keyboard
        // back to the window.
        if (!suggestionsShown()) return event->ignore();
        cancelSuggestions();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // The deletion itself goes through; the change it makes offers nothing.
        m_skipNextSuggestion = true;
        break;
    default: break;
    }
    QLineEdit::keyPressEvent(event);
}

void SuggestionField::focusInEvent(QFocusEvent* event)
{
    m_selected.reset();
    m_skipNextSuggestion = false;
    QLineEdit::focusInEvent(event);
    // A field gets its focus-in only once its window is the active one, the one the display
    // sends the keys to: keys sent before this line reach another window.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Text field " + objectName().toStdString() + " takes the keys", Util::LogDebug);
}

void SuggestionField::focusOutEvent(QFocusEvent* event)
{
    cancelSuggestions();
    QLineEdit::focusOutEvent(event);
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Text field " + objectName().toStdString() + " gives up the keys", Util::LogDebug);
}

void SuggestionField::m_textEdited()
{
    if (m_skipNextSuggestion) {
        m_skipNextSuggestion = false;
        m_selected.reset();
        cancelSuggestions();
        return;
    }
    m_updateSuggestions();
}

void SuggestionField::m_updateSuggestions()
{
    const QString typed = text();
    if (!m_source || typed.isEmpty()) {
        m_selected.reset();
        cancelSuggestions();
        return;
    }
    m_items = m_source(typed.toStdString());
    if (!m_list) m_showWindow();
    m_list->clear();
    for (const auto& item : m_items) {
        auto* row = new QListWidgetItem(QString::fromStdString(item.name), m_list);
        if (m_detailed) {
            row->setText(QString::fromStdString(item.name) + QStringLiteral("\n") + QString::fromStdString(item.string2));
            // Read aloud as one phrase, not as two lines run together.
            row->setData(Qt::AccessibleTextRole,
                         QString::fromStdString(item.name) + QStringLiteral(", ") + QString::fromStdString(item.string2));
        }
        HighlightingView* view = makeSuggestionRow(item, m_detailed);
        row->setSizeHint(view->sizeHint());
        m_list->setItemWidget(row, view);
    }
    m_highlight.reset(m_items.size());
    if (m_items.empty()) {
        m_selected.reset();
        cancelSuggestions();
        return;
    }
    m_highlight.setSelectedIndex(0);
    m_showHighlight();
    m_selected = m_items.front();
    m_writeCompletion(QString::fromStdString(m_selected->name));
    const QPoint below = mapToGlobal(QPoint(0, height()));
    const int rowHeight = std::max(1, m_list->sizeHintForRow(0));
    const int rows = std::min<int>(kVisibleSuggestionRows, int(m_items.size()));
    m_window->setGeometry(below.x(), below.y(), std::max(width(), 200), rows * (rowHeight + 2) + 4);
    if (!m_window->isVisible()) {
        m_window->show();
        m_window->raise();
    }
    // Scripts that drive the window read where the rows are once laid out.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        QMetaObject::invokeMethod(m_list, [this] { m_logRows(); }, Qt::QueuedConnection);
}

// The rows' places on the screen.
void SuggestionField::m_logRows() const
{
    if (!suggestionsShown() || !m_list) return;
    std::string line = "Suggestions places:";
    for (int row = 0; row < m_list->count(); ++row) {
        const QRect place = m_list->visualItemRect(m_list->item(row));
        if (!place.intersects(m_list->viewport()->rect())) continue;
        const QPoint at = m_list->viewport()->mapToGlobal(place.topLeft());
        line += " row" + std::to_string(row) + " " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
                std::to_string(place.width()) + "x" + std::to_string(place.height()) + ";";
    }
    logMessage(line, Util::LogDebug);
}

void SuggestionField::m_takeHighlighted()
{
    const auto item = m_highlight.selectedItem(m_items);
    m_showHighlight();
    m_writeCompletion(item ? QString::fromStdString(item->name) : QString());
    m_selected = item;
}

// The highlighted row is the list's current one, read as selected, and the only row view drawn
// highlighted.
void SuggestionField::m_showHighlight()
{
    if (!m_list) return;
    const int current = m_highlight.selected() ? int(*m_highlight.selected()) : -1;
    m_list->setCurrentRow(current);
    for (int row = 0; row < m_list->count(); ++row)
        if (auto* view = dynamic_cast<HighlightingView*>(m_list->itemWidget(m_list->item(row))))
            view->setIsHighlighted(row == current);
}

void SuggestionField::m_writeCompletion(const QString& completed)
{
    // Where the user's own text ends: the start of the selection, or the caret without one.
    const int remembered = hasSelectedText() ? selectionStart() : cursorPosition();
    setText(completed);
    const CompletionSelection tail = completionSelection(completed, remembered);
    setSelection(tail.start, tail.length);
}

void SuggestionField::m_showWindow()
{
    m_window = new SuggestionsWindow(this);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("metadataSuggestions"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setItemDelegate(new RowViewDelegate(m_list));
    m_list->setMouseTracking(true);
    auto* layout = new QVBoxLayout(m_window->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // The row under the pointer is the highlighted one, written into the field as the arrows would.
    QObject::connect(m_list, &QListWidget::itemEntered, this, [this](QListWidgetItem* row) {
        if (m_highlight.mouseEntered(std::size_t(m_list->row(row)))) m_takeHighlighted();
    });
    // A click picks the row as the arrows would, and commits it.
    QObject::connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
        m_highlight.setSelectedIndex(std::size_t(m_list->row(row)));
        m_takeHighlighted();
        cancelSuggestions();
        if (committed) committed();
    });
}

}  // namespace Corvelane::Ui
