// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of text that, when wider than the field, glides slowly from its start to its end,
// jumps back and starts again, fading out at both edges while it moves. The text is rendered
// once into a picture at the device pixel ratio and only that picture moves; the timeline is a
// MarqueeCycle on the main queue, whose timers stop while the field is hidden. An empty text
// hides the field. Main thread.

#include "ui/controls/MarqueeCycle.h"
#include "ui/kit/View.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

namespace Corvelane::Ui {

// A text with what it brings of its own: a font, and whether it carries its own colour.
struct MarqueeText {
    QString text;
    std::optional<QFont> font;
    bool ownColour = false;
};

class ScrollingTextField final : public QWidget, public ThemeFollower {
public:
    explicit ScrollingTextField(QWidget* parent = nullptr);

    // A plain text: shown in the field's font and text colour, and again in a new colour.
    void setStringValue(const QString& text);
    // A text that carries its own colour is still shown in the text colour, but is not kept:
    // stringValue() then gives nothing and a later colour change does not show it again.
    void setAttributedStringValue(const MarqueeText& text);
    QString stringValue() const { return m_kept; }
    QColor textColor() const { return m_colour; }
    void setTextColor(const QColor& colour);

    const MarqueeCycle& cycle() const { return m_cycle; }
    // The frame of the text: at (2, 0), the text's size, at least as high as the field.
    QRectF textRect() const { return m_textRect; }
    // How often the text was laid out into its picture (once per text, colour or pixel ratio).
    int renders() const { return m_renders; }
    QSize sizeHint() const override { return QSizeF(m_textRect.width(), m_textSize.height()).toSize(); }
    void reloadTheme() override { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void show(const QString& text, const QFont& font);
    void renderPicture(double ratio);
    void cycleChanged();
    void nextFrame();

    MarqueeCycle m_cycle;
    DelayedPerform m_frame;
    QString m_text;
    QFont m_textFont;
    QString m_kept;
    QColor m_colour;
    QSizeF m_textSize;
    QRectF m_textRect;
    QPixmap m_picture;
    QImage m_layer;
    QImage m_mask;
    double m_pictureRatio = 0;
    int m_renders = 0;
};

}  // namespace Corvelane::Ui
