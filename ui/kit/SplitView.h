#pragma once
// A split view whose dividers are placed by position (the leading edge of each divider,
// counted from the view's leading edge), as the window's saved panel widths are.

class QSplitter;
class QWidget;

namespace Corvelane::Ui {

class SplitView {
public:
    explicit SplitView(QWidget* parent = nullptr);
    QSplitter* widget() const { return m_splitter; }
    void addPane(QWidget* pane, int minimumThickness);
    // Moves divider `index` to `position`; the panes after it take up the difference.
    void setDividerPosition(int index, int position);
    int dividerPosition(int index) const;

private:
    QSplitter* m_splitter;
};

}  // namespace Corvelane::Ui
