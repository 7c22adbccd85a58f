// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Segmented controls drawn as plain labels without a bezel. The proportional kind shares the
// width among its segments in proportion to their label widths (a segment without a label takes
// none) and shows the selected label in the artwork's highlight blue; the settings kind has the
// widths it was given, thin separators, letter-spaced labels and a medium face for the selected
// one. Both show the segment the pointer went down on as selected until it is released; releasing
// over the same segment commits it. The hit test uses the widths as drawn, and a control whose
// widths add up to nothing has no segment under any point. With the keyboard, Left and Right
// choose the neighbouring segment. A screen reader reads the segments as items (as page tabs where
// the control switches pages) with the selected one marked. Main thread.

#include "ui/kit/AccessibleViews.h"
#include "ui/kit/View.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Corvelane::Ui {

// The drawn width of each segment over `width`: each share × width ÷ their total; all 0 when the
// total is 0.
std::vector<double> scaledSegmentWidths(const std::vector<double>& shares, double width);
// The first segment whose column [x0, x0 + w) holds x (columns from 0, left to right); none
// outside them.
std::optional<int> segmentAt(const std::vector<double>& drawnWidths, double x);

// The settings kind's widths fitted to its labels: each segment may take the widest room (1040
// large, 800 normal) divided among the segments in whole points; a labelled one takes its label's
// width (none: nothing) plus a margin of 30 for the first and 60 for the others, at most that
// share. A share below 4 points leaves the segment's width as it was (0 here).
std::vector<double> fittedSettingsSegmentWidths(const std::vector<std::optional<double>>& labelWidths, bool largeFont);

class SegmentedControl final : public View, private AccessibleItems {
public:
    enum class Kind { proportional, settings };
    SegmentedControl(Kind kind, std::vector<QString> labels, QWidget* parent = nullptr);
    ~SegmentedControl() override;
    SegmentedControl(const SegmentedControl&) = delete;
    SegmentedControl& operator=(const SegmentedControl&) = delete;

    int segmentCount() const { return int(m_labels.size()); }
    const QString& label(int index) const { return m_labels[std::size_t(index)]; }
    // The segment's column in the control's own (y-down) coordinates; empty outside the range.
    QRect segmentRect(int index) const;
    // How the reader reads the segments: items of a list by default, page tabs for a page switch.
    void setAccessibleRole(AccessibleItemRole role) { m_role = role; }

    // The settings kind's widths, one per segment (0: an equal share of what the others leave).
    void setSegmentWidths(std::vector<double> widths);
    // The settings kind's widths fitted to the labels in the control's font (letter-spaced as
    // drawn), and the control's width to their sum.
    void fitSegmentsToLabels();
    int selectedSegment() const { return m_selected; }
    void setSelectedSegment(int index);
    // Selects as the user's click does: onSelect runs when the selection changed.
    void selectSegment(int index);
    std::optional<int> pressedSegment() const { return m_pressed; }
    // The widths as drawn in the current bounds.
    std::vector<double> drawnWidths() const;
    // Called after a release commits a segment.
    std::function<void(int segment)> onSelect;

    bool isFlipped() const override { return true; }
    QSize sizeHint() const override;

protected:
    void drawView(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int accessibleItemCount() const override { return segmentCount(); }
    QString accessibleItemName(int index) const override { return label(index); }
    QRect accessibleItemRect(int index) const override { return segmentRect(index); }
    bool accessibleItemSelected(int index) const override { return index == m_selected; }
    int accessibleCurrentItem() const override { return m_selected; }
    void accessibleActivate(int index) override { selectSegment(index); }
    AccessibleItemRole accessibleItemRole() const override { return m_role; }

    double labelShare(int i) const;
    // The pressed segment shows as selected beside the committed one.
    bool showsSelected(int i) const { return (m_pressed && *m_pressed == i) || m_selected == i; }

    Kind m_kind;
    std::vector<QString> m_labels;
    std::vector<double> m_widths;
    int m_selected = -1;
    std::optional<int> m_pressed;
    AccessibleItemRole m_role = AccessibleItemRole::listItem;
};

}  // namespace Corvelane::Ui
