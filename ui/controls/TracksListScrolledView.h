// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The view that holds a track table and takes drops in the empty band under its last row,
// handing them to the table's owner as drops at the end of the list (row −1). Which drops are
// taken and what they do stay the owner's. Main thread.

#include "ui/kit/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class Pasteboard;
class TracksListModel;
}

namespace Corvelane::Ui {

// What a track table's owner decides of a drop: row −1 is after the last row.
class TracksListDropTarget {
public:
    virtual ~TracksListDropTarget() = default;
    virtual bool validateDrop(const Controller::Pasteboard& pasteboard, int row) = 0;
    virtual bool acceptDrop(const Controller::Pasteboard& pasteboard, int row) = 0;
};

// The track list's own drops: rows of the same table moved, a playlist added, files imported,
// in that order of precedence; row −1 is the list's table row count.
// Every model operation gets the track index of the table row dropped on; a row without a
// track takes a drop only at the end (row −1, the row after the last, any row of an empty
// list). Dropped files are looked at again when they land: only regular files that can be
// read, and folders, reach the list.
class TracksModelDropTarget final : public TracksListDropTarget {
public:
    explicit TracksModelDropTarget(Controller::TracksListModel& model) : m_model(model) {}
    bool validateDrop(const Controller::Pasteboard& pasteboard, int row) override;
    bool acceptDrop(const Controller::Pasteboard& pasteboard, int row) override;
    // Whether dragged rows on `pasteboard` come from this list's own table, the only rows it
    // moves; unset: any.
    std::function<bool(const Controller::Pasteboard&)> isOwnDrag;

private:
    std::optional<std::size_t> trackIndexAt(int row) const;
    bool ownRows(const Controller::Pasteboard& pasteboard) const;
    Controller::TracksListModel& m_model;
};

// The dropped paths that may go to a loader: existing regular files this user can read, and
// folders; a FIFO, a device, a socket or a missing path is left out.
std::vector<std::string> droppableFilePaths(const std::vector<std::string>& paths);

class TracksListScrolledView final : public QWidget {
public:
    explicit TracksListScrolledView(QWidget* parent = nullptr);

    // The table inside; the band runs from its lower edge to this view's.
    void setTable(QWidget* table) { m_table = table; }
    void setDropParent(std::weak_ptr<TracksListDropTarget> parent) { m_parent = std::move(parent); }
    // The band under the table, in this view's coordinates; empty when the table fills it.
    QRect dropBand() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool takes(QDropEvent& event) const;

    QWidget* m_table = nullptr;
    std::weak_ptr<TracksListDropTarget> m_parent;
};

}  // namespace Corvelane::Ui
