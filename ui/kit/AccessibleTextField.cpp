// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/AccessibleTextField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

constexpr QTextBoundaryFinder::BoundaryReasons itemEdges =
    QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;

// [start, end) of the item of `type` that holds `offset` in `text` (0 <= offset < length): from
// the last start or end of an item at or before it to the next one after it. The words of
// "stille natt" are "stille", " " and "natt". Each step moves the finder on, so at most
// length steps either way.
void itemAround(const QString& text, QTextBoundaryFinder::BoundaryType type, int offset, int* start, int* end)
{
    const int length = int(text.size());
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(offset);
    if (type == QTextBoundaryFinder::Grapheme) {
        if (!finder.isAtBoundary()) finder.toPreviousBoundary();
    } else {
        while (finder.position() > 0 && !(finder.boundaryReasons() & itemEdges)) finder.toPreviousBoundary();
    }
    *start = std::max<int>(0, int(finder.position()));
    finder.setPosition(*start);
    qsizetype next = finder.toNextBoundary();
    if (type != QTextBoundaryFinder::Grapheme)
        while (next > 0 && next < length && !(finder.boundaryReasons() & itemEdges)) next = finder.toNextBoundary();
    // Past the last boundary the finder answers -1: the item runs to the text's end.
    *end = next > *start ? int(next) : length;
}

class TextFieldAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    explicit TextFieldAccessible(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text;
        if (kind == QAccessible::Value) {
            if (field()->echoMode() == QLineEdit::Normal)
                text = field()->text();
            else if (field()->echoMode() != QLineEdit::NoEcho)
                text = QString(field()->text().size(), QLatin1Char('*'));
        }
        if (text.isEmpty()) text = QAccessibleWidget::text(kind);
        if (text.isEmpty() && kind == QAccessible::Description) text = field()->placeholderText();
        return text;
    }
    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind != QAccessible::Value) return QAccessibleWidget::setText(kind, text);
        if (!field()->isReadOnly()) field()->setText(text);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (field()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        if (field()->echoMode() != QLineEdit::Normal) state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text interface.
    void selection(int index, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (index != 0) return;
        *startOffset = field()->selectionStart();
        *endOffset = field()->hasSelectedText() ? field()->selectionEnd() : *startOffset;
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int index) override
    {
        if (index == 0) field()->deselect();
    }
    void setSelection(int index, int startOffset, int endOffset) override
    {
        if (index != 0) return;
        field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        if (hidden() || startOffset > endOffset) return {};
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field()->text().size()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override
    {
        const QString all = shownText();
        if (!fits(all, offset, startOffset, endOffset)) return {};
        if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary ||
            boundary == QAccessible::NoBoundary)
            return none(0, startOffset, endOffset);
        int start = 0;
        int end = 0;
        around(all, offset, boundary, &start, &end);
        if (start == 0) return none(0, startOffset, endOffset);
        around(all, start - 1, boundary, startOffset, endOffset);
        return all.mid(*startOffset, *endOffset - *startOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override
    {
        const QString all = shownText();
        const int length = int(all.size());
        if (!fits(all, offset, startOffset, endOffset)) return {};
        if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary ||
            boundary == QAccessible::NoBoundary)
            return none(length, startOffset, endOffset);
        int start = 0;
        int end = 0;
        around(all, offset, boundary, &start, &end);
        if (end >= length) return none(length, startOffset, endOffset);
        around(all, end, boundary, startOffset, endOffset);
        return all.mid(*startOffset, *endOffset - *startOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        const QString all = shownText();
        if (!fits(all, offset, startOffset, endOffset)) return {};
        around(all, offset, boundary, startOffset, endOffset);
        return all.mid(*startOffset, *endOffset - *startOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QString all = shownText();
        if (offset < 0 || offset >= all.size()) return {};
        // The cursor's rectangle is the one place the field tells where its text is drawn,
        // scrolled as it is: the character's left is as far from it as their texts are wide.
        const QFontMetrics metrics(field()->font());
        const QRect cursor = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int left = cursor.x() + metrics.horizontalAdvance(all.left(offset)) -
                         metrics.horizontalAdvance(all.left(field()->cursorPosition()));
        const QRect shown(left, cursor.y(), metrics.horizontalAdvance(all.mid(offset, 1)), cursor.height());
        return QRect(field()->mapToGlobal(shown.topLeft()), shown.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = field()->mapFromGlobal(point);
        if (!field()->rect().contains(local)) return -1;
        return field()->inputMethodQuery(Qt::ImCursorPosition, QPointF(local)).toInt();
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        field()->setCursorPosition(endIndex);
        field()->setCursorPosition(startIndex);
    }
    // The field's text has one look throughout: the run of attributes around any offset is the
    // whole text. A reader cuts what it speaks into the runs it is given, so an empty run at
    // each offset lost the last letter of every text it read ("Harbour Song selected").
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        const int length = characterCount();
        if (offset == -2) offset = field()->cursorPosition();
        if (offset < 0 || offset > length) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = length;
        return {};
    }

    // The editable text interface: as typing would change it, never in a field the user may
    // not type in.
    void deleteText(int startOffset, int endOffset) override
    {
        if (!field()->isReadOnly()) field()->setText(field()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override
    {
        if (!field()->isReadOnly()) field()->setText(field()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (!field()->isReadOnly())
            field()->setText(field()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }
    // A password's characters are never read out, nor where its words break.
    bool hidden() const { return field()->echoMode() != QLineEdit::Normal; }
    QString shownText() const { return hidden() ? QString() : field()->text(); }

    // The offset the reader asks about (-2: the cursor's) within the text, its end included;
    // otherwise no text, at -1.
    bool fits(const QString& all, int& offset, int* startOffset, int* endOffset) const
    {
        if (offset == -2) offset = field()->cursorPosition();
        if (hidden() || offset < 0 || offset > all.size()) {
            *startOffset = *endOffset = -1;
            return false;
        }
        return true;
    }
    static QString none(int at, int* startOffset, int* endOffset)
    {
        *startOffset = *endOffset = at;
        return {};
    }
    // The item of `boundary` that holds `offset`; at the text's end, none, empty there, but for
    // a line, which is the whole text wherever its cursor is.
    static void around(const QString& all, int offset, QAccessible::TextBoundaryType boundary, int* start, int* end)
    {
        const int length = int(all.size());
        if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary ||
            boundary == QAccessible::NoBoundary) {
            *start = 0;
            *end = length;
            return;
        }
        if (offset >= length) {
            *start = *end = length;
            return;
        }
        const auto type = boundary == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                          : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                  : QTextBoundaryFinder::Sentence;
        itemAround(all, type, offset, start, end);
    }
};

}  // namespace

QAccessibleInterface* textFieldAccessible(QObject* object)
{
    auto* field = qobject_cast<QLineEdit*>(object);
    return field ? new TextFieldAccessible(field) : nullptr;
}

}  // namespace Corvelane::Ui
