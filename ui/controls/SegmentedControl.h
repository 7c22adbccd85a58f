#pragma once
// Segmented controls drawn as plain labels without a bezel. The proportional kind shares the
// width among its segments in proportion to their label widths (a segment without a label takes
// none) and shows the selected label in the artwork's highlight blue; the settings kind has the
// widths it was given, thin separators, letter-spaced labels and a medium face for the selected
// one. Both show the segment the pointer went down on as selected until it is released; releasing
// over the same segment commits it. The hit test uses the widths as drawn, and a control whose
// widths add up to nothing has no segment under any point. Main thread.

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

class SegmentedControl final : public View {
public:
    enum class Kind { proportional, settings };
    SegmentedControl(Kind kind, std::vector<QString> labels, QWidget* parent = nullptr);

    // The settings kind's widths, one per segment (0: an equal share of what the others leave).
    void setSegmentWidths(std::vector<double> widths);
    int selectedSegment() const { return m_selected; }
    void setSelectedSegment(int index);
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

private:
    double labelShare(int i) const;
    // The pressed segment shows as selected beside the committed one.
    bool showsSelected(int i) const { return (m_pressed && *m_pressed == i) || m_selected == i; }

    Kind m_kind;
    std::vector<QString> m_labels;
    std::vector<double> m_widths;
    int m_selected = -1;
    std::optional<int> m_pressed;
};

}  // namespace Corvelane::Ui
