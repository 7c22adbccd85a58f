// SPDX-License-Identifier: GPL-3.0-or-later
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

    // Docks `pane` at `index` (past the end: appended), `width` wide; `content` takes up the
    // change of width, every other pane keeps its own. Without `content` among the panes the
    // pane is only put in.
    void insertPane(QWidget* pane, int index, int width, QWidget* content);
    // Undocks the pane at `index` (it is the caller's again) and gives its width to
    // `content`; the width, or -1 when nothing was taken out.
    int removePane(int index, QWidget* content);

private:
    QSplitter* m_splitter;
};

}  // namespace Corvelane::Ui
