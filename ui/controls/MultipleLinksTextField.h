// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line list of names joined by separators (artists, an album, composers, the levels of a
// breadcrumb), each name possibly a link: cut with a trailing ellipsis when it does not fit,
// the link under the pointer underlined (thick while pressed) with a pointing hand, and a click
// handing the link under the pointer at the release to its target. No editing, no focus. The
// tooltip shows the whole text while the drawing is cut; it is set only when that changes.
// Main thread.

#include "ui/controls/LinksLayout.h"
#include "ui/kit/View.h"

#include <QColor>
#include <QFont>

#include <functional>
#include <optional>

namespace Corvelane::Ui {

class MultipleLinksTextField final : public QWidget, public ThemeFollower {
public:
    explicit MultipleLinksTextField(QWidget* parent = nullptr);

    void setValues(std::vector<LinkItem> values);
    const std::vector<LinkItem>& values() const { return m_values; }
    void setKerning(double kerning);
    void setTextColor(const std::optional<QColor>& colour);
    void setHoverTextColor(const std::optional<QColor>& colour);
    void setTextFont(const QFont& font);
    void setLinksEnabled(bool on);
    bool linksEnabled() const { return m_linksEnabled; }
    // A plain label: no hover, no cursor; presses go to the view behind.
    void setActAsLabel(bool on);
    void setBreadcrumb(bool on);
    // Called with the clicked item (none from an accessibility press) and the field.
    std::function<void(const LinkItem*, MultipleLinksTextField&)> linkTextClicked;

    QString displayedText() const;
    const std::vector<LinkItemElement>& activeElements() const { return m_layout.elements; }
    std::int64_t activeElement() const { return m_active; }
    bool isPressed() const { return m_pressed; }
    bool isTruncated() const { return m_shown.truncated; }
    double suffixPosition() const { return m_shown.suffixPosition; }
    // What the last paint drew, and how many shortenings the cache holds.
    const LinksShortening& shown() const { return m_shown; }
    const TruncationCache& truncations() const { return m_cache; }
    // The text measured whole, with the field's attributes.
    QSize sizeHint() const override;
    void reloadTheme() override { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool reacts() const { return m_linksEnabled && !m_actAsLabel; }
    QFont drawingFont() const;
    void relayout();
    void hitTest(QPointF at);
    void showCursor();

    std::vector<LinkItem> m_values;
    LinksLayout m_layout;
    LinksShortening m_shown;
    TruncationCache m_cache;
    std::optional<QColor> m_textColour;
    std::optional<QColor> m_hoverColour;
    std::optional<QFont> m_font;
    double m_kerning = 0;
    std::int64_t m_active = -1;
    bool m_linksEnabled = false;
    bool m_actAsLabel = false;
    bool m_breadcrumb = false;
    bool m_pressed = false;
    bool m_tooltipTruncated = false;
};

}  // namespace Corvelane::Ui
