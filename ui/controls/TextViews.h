// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text views of the interface: a text view that Tab leaves, with a placeholder of its own (shown
// only while it is empty and does not have the keyboard, which the toolkit's placeholder does not
// respect), the large transient message floating over the main window, and a text in a small
// framed square or, as a moving handle, three lines. Main thread.

#include "ui/kit/View.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>

#include <optional>

namespace Corvelane::Ui {

class TextView final : public QPlainTextEdit, public ThemeFollower {
public:
    explicit TextView(QWidget* parent = nullptr);
    QString placeHolderString() const { return m_placeholder; }
    void setPlaceHolderString(const QString& text);
    // The placeholder's face; none: the view's own.
    void setPlaceHolderFont(const QFont& font);
    // Whether the next paint shows the placeholder.
    bool showsPlaceholder() const;
    void reloadTheme() override { viewport()->update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_placeholder;
    std::optional<QFont> m_placeholderFont;
};

// The message over the main window: bold 24 points in the text colour on a rounded patch of the
// transport's background at 90 %, centred and cut at the bounds; its owner hides it while empty.
class TransientText final : public View {
public:
    explicit TransientText(QWidget* parent = nullptr);
    QString stringValue() const { return m_text; }
    void setStringValue(const QString& text);
    static QFont textFont();
    // Each side of the text's size raised to a whole number, plus 60.
    QSizeF intrinsicSize() const;
    QSize sizeHint() const override;
    // The message floats over its parent: shown while it has a text, at its own size (never
    // wider than the parent less 40), centred on the parent as the parent's size changes.
    void floatOverParent();

protected:
    void drawView(QPainter& painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void m_place();

    QString m_text;
    bool m_floating = false;
};

// The square of side S (the smaller side) centred in `bounds`, as TextInEllipse draws in.
QRectF centredSquare(const QRectF& bounds);

// What a text in a framed square shows: its text in its font and colour, or the moving handle's
// three lines; the frame and lines take `control`, or `controlDisabled` when disabled (the frame
// also with a dimmed border, which the lines ignore).
struct TextInEllipseLook {
    QString text;
    QFont font;
    QColor textColour;
    bool moving = false;
    bool enabled = true;
    bool dimmedBorder = false;
};
QColor textInEllipseStroke(const TextInEllipseLook& look);
// Paints the look in `bounds`, y growing downwards: the text centred in the square and raised by
// one point, or the three lines 2S/3 long at the square's middle and a third of S above and below
// it, one point in.
void paintTextInEllipse(QPainter& painter, const QRectF& bounds, const TextInEllipseLook& look);

class TextInEllipse final : public View {
public:
    explicit TextInEllipse(QWidget* parent = nullptr) : View(parent) {}
    QString stringValue() const { return m_text; }
    void setStringValue(const QString& text);
    bool isMovingIndicator() const { return m_moving; }
    void setIsMovingIndicator(bool on);  // repaints
    bool dimmedBorder = false;           // takes effect at the next paint
    QColor strokeColour() const;
    bool isFlipped() const override { return true; }

protected:
    void drawView(QPainter& painter) override;

private:
    TextInEllipseLook look() const;

    QString m_text;
    bool m_moving = false;
};

}  // namespace Corvelane::Ui
