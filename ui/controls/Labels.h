// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small text views with drawing of their own: the rich text label (drawn once for each change),
// the settings link label (its text centred on a pill), the settings lined label (a group
// heading on a bracket line running down to both bottom corners), the bordered text field and
// the badge (a short text in a pill of its background colour). The labels draw y-down, the
// toolkit's own space; the geometry is in pure functions so layouts can be checked without
// painting. Main thread.

#include "ui/kit/View.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QRectF>

#include <optional>

namespace Corvelane::Ui {

struct LinkLabelLayout {
    QRectF text, pill;
};
// `bounds` of the label and the size of its (already truncated) text: the text centred in the
// bounds inset by 1, the pill covering the bounds inset by 6 and widened to keep 8 points on
// both sides of a wider text.
LinkLabelLayout linkLabelLayout(const QRectF& bounds, QSizeF textSize);

// The text centred on the point a third across, and the bracket line: up from both bottom
// corners half a point inside the edges, bent by radius 4 into the middle line, which stops 4
// points before and after the text.
QRectF linedLabelTextRect(const QRectF& bounds, QSizeF textSize);
QPainterPath linedLabelBracket(const QRectF& bounds, const QRectF& text);

// max(tw + 4, th) by th: a short text gives a round badge; no text, no size.
QSizeF badgeSize(QSizeF textSize);

// A label of rich text (links, runs of their own format) that draws each change once. The
// toolkit lays such a text out in the paint that first shows it at a new width or with a new
// text, and that layout asks for a paint of the whole label, which can only come after the one
// running: a second paint of what the first had just drawn, at every step of a window's resize.
class RichTextLabel final : public QLabel {
public:
    explicit RichTextLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SettingsLinkLabel final : public QLabel {
public:
    explicit SettingsLinkLabel(const QString& text = {}, QWidget* parent = nullptr);
    // Kept for the owners that set it; the pill does not use it.
    std::optional<QColor> borderColor;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SettingsLinedLabel final : public QLabel {
public:
    explicit SettingsLinedLabel(const QString& text = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class BorderedTextField final : public QLineEdit {
public:
    explicit BorderedTextField(QWidget* parent = nullptr) : QLineEdit(parent) {}
    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<QColor> colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_borderColor;
};

class BadgeView final : public View {
public:
    explicit BadgeView(QWidget* parent = nullptr) : View(parent) {}
    QString stringValue() const { return m_text; }
    void setStringValue(const QString& text);
    QColor textColor, backgroundColor;
    // Empty: the widget's own font.
    std::optional<QFont> badgeFont;
    QSizeF intrinsicSize() const;
    QSize sizeHint() const override;
    // Drawn y-down; the text rectangle is the one the y-up layout gives, a point above centre.
    bool isFlipped() const override { return true; }

protected:
    void drawView(QPainter& painter) override;

private:
    QFont usedFont() const { return badgeFont ? *badgeFont : font(); }
    QString m_text;
};

}  // namespace Corvelane::Ui
