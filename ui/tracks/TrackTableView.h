// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's table of tracks: every track list draws its rows, header rows and columns in
// one of these. The list drives it through its table port; the table hands back clicks,
// double clicks, Enter and selection changes. Main thread.

#include "presenters/lists/ports/TableViewPort.h"

#include <QRect>
#include <QRectF>

#include <memory>
#include <vector>

class QMimeData;
class QWidget;

namespace Corvelane::Controller {
class TracksListModel;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

// A table port drawn in a widget of its own, which the page puts into the list's section.
class WidgetTablePort : public Controller::TableViewPort {
public:
    virtual QWidget* widget() const = 0;
};

// The table of `model`, which keeps it until it detaches it. Rows are 41 points high, the
// header 35.
std::shared_ptr<Controller::TableViewPort> makeTrackTableView(Controller::TracksListModel& model);

// The hit and drawing frames of a track row's leading cell, in the coordinates of `cell`:
// more, favourite and play buttons, 20 points square and centred on the row, the play one
// centred on the cover.
struct TrackRowFrames {
    QRectF more, favourite, play, cover;
};
TrackRowFrames trackRowFrames(const QRect& cell);
// The five stars of a rating cell, and the number of stars a click at `x` sets: 0 left of the
// first star.
QRectF ratingStarsArea(const QRect& cell);
int ratingStarsAt(const QRect& cell, double x);

// What a drag of `rows` of the table carries (the list's tracks and rows, and the table's own
// mark, so that only its own rows move in it); null when no row stands for a track or for
// another port.
std::unique_ptr<QMimeData> trackTableDragData(Controller::TableViewPort& table, const std::vector<std::size_t>& rows);

// The widget of a table made above (or of any other widget table); null for any other port. The widget is owned by whoever
// parents it; the port deletes it when it goes first.
QWidget* trackTableWidget(Controller::TableViewPort& table);

}  // namespace Corvelane::Ui
