// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The credits of the album shown, in a popover opened from the control that asked for them:
// the credits table, at least 500 points wide, with the popover's margins around it, floating
// over the window that holds the control. It closes when the pointer presses elsewhere or on
// Escape; a click on a person's link hands the link on and closes it. Main thread.

#include "foundation/records/Credit.h"
#include "foundation/records/LinkItem.h"

#include <QFrame>

#include <functional>
#include <vector>

namespace Corvelane::Ui {

class CreditsTable;

class CreditsPopover final : public QFrame {
public:
    // Over `parent`'s window.
    explicit CreditsPopover(QWidget* parent);

    void setCredits(const std::vector<Streaming::Credit>& credits);
    // Sizes the popover to its table: the table's width (500 at least) and height, the margins
    // added.
    void resizeView();
    // Shows the popover against `anchor`'s `edge` (below it for the bottom edge, else above),
    // kept inside the window; nothing while it shows already.
    void showRelativeTo(QWidget* anchor, Qt::Edge edge);
    CreditsTable& table() const { return *m_table; }

    std::function<void(const Data::LinkItem&)> linkClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CreditsTable* m_table;
    // The places are logged once the popover shown has painted.
    bool m_placesDue = false;
};

}  // namespace Corvelane::Ui
