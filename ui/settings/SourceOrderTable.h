// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings' table of the sidebar's sources in their order: the row number and the
// source's name, rows dragged within the table to reorder them (a row under the pointer
// shows its grip). Drags from anywhere else are refused. Main thread.

#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Ui {

class HoverRows;

// The drag's private type: a JSON array of the dragged row numbers.
inline constexpr const char* kSourceOrderDragType = "com.corvelane.srclistorderindexesitemtype";

class SourceOrderTable final : public QTableWidget {
public:
    explicit SourceOrderTable(QWidget* parent = nullptr);

    void setSources(const std::vector<std::string>& names);
    // Selects these rows alone, the keyboard's place on the first: after a drop, the moved rows
    // where they landed.
    void selectRows(const std::vector<int>& rows);
    // The dragged rows were dropped above `row` (-1: below the last row).
    std::function<void(const std::vector<int>& rows, int row)> onDrop;

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_accepts(const QDropEvent* event) const;
    HoverRows* m_hover = nullptr;
};

}  // namespace Corvelane::Ui
