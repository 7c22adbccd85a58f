// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order Tab and Shift+Tab follow through a window made of regions (a header, a sidebar, the
// page, a bar at the bottom): every region's tab stops in reading order, region after region,
// round to the first again. The toolkit's own chain follows the order the widgets were made in,
// which a page made later than the bar below it would break. Main thread.

#include <vector>

class QKeyEvent;
class QObject;
class QWidget;

namespace Corvelane::Ui {

enum class ReadingOrder {
    // Left to right, then top to bottom: a band of controls.
    acrossFirst,
    // Row by row from the top, each row left to right, as the page is laid out whatever it is
    // scrolled to: a column or a page.
    downFirst,
};

struct FocusRegion {
    QWidget* area = nullptr;
    ReadingOrder order = ReadingOrder::downFirst;
};

// The widgets of `area` that Tab stops at (a tab focus policy, enabled, shown), in `order`,
// leaving out those inside any of `besides`.
std::vector<QWidget*> tabStops(QWidget& area, ReadingOrder order, const std::vector<QWidget*>& besides = {});
// The tab stops of all regions, region after region; a widget met in an earlier region is not
// met again.
std::vector<QWidget*> tabCycle(const std::vector<FocusRegion>& regions);
// The stop after (or before) `current` in `cycle`, round at the ends; from a widget that is no
// stop, the first stop after (before) the stop that holds it, else the first (last) one. Null
// for an empty cycle.
QWidget* nextTabStop(const std::vector<QWidget*>& cycle, const QWidget* current, bool forward);
// As nextTabStop, past the stops that lie in the list, table or tree that holds `current` (the
// widgets of its cells with it): where Ctrl+Tab goes, out of a view whose own keys move within
// it. From a widget in no such view, the next stop.
QWidget* nextStopOutside(const std::vector<QWidget*>& cycle, const QWidget* current, bool forward);
// Once, after the application is made: Shift+F10 opens the context menu of what has the keyboard
// as the menu key does, a list's at its current item; a menu opened from the keyboard (shown
// after a key, not a click) starts on its first entry, which a reader is told has the keyboard;
// and back from a menu, a list's or a grid's current item is told a reader again. The filter
// that does it, owned by the application; deleting it takes it away.
QObject* installKeyboardMenus();
// Once, after the application is made: a press of Alt that reaches a widget after a key held
// with it already ran its shortcut is that same press come late, not a new one, and goes no
// further. A screen reader's bridge hands every key press round the reader's registry before
// the window gets it, while a shortcut runs as its key comes in, so on a busy desktop the Alt
// of Alt+E came after the Edit menu opened and closed it, and the Alt of Alt+Left, let go
// after Back had run, put the keyboard in the menu bar. The filter, owned by the application;
// deleting it takes it away.
QObject* installLateAltGuard();
// Return or Enter without a modifier (the keypad's Enter counts): the key that presses or
// opens what has the keyboard.
bool isActivationKey(const QKeyEvent& event);
// Whether `widget`, having the keyboard, presses or opens itself with the space bar (a button, a
// check box, a list box), before any shortcut of its window on that key.
bool takesSpace(const QWidget& widget);
// Marks `layer` (a sheet or a dimmed layer over a window's content) as one that keeps the
// keyboard among its own controls while it shows: the window's Tab goes round it alone.
void holdKeyboard(QWidget& layer);
// The top-most shown child of `over` that holds the keyboard, or null.
QWidget* keyboardHolder(const QWidget& over);
// Told to a page's own widget once parts that may hold its controls have shown (its header,
// its sections): a page goes on screen before its record has come, and the window that would
// give it the keyboard waits for them.
int pageControlsShownEvent();
void tellPageControlsShown(QWidget& page);
// Gives `to` the keyboard as Tab (or Shift+Tab) does and scrolls the pages that hold it so that
// it shows; a table's current cell covered by a widget of its own moves to the row's first cell
// that shows its content, where the keyboard's mark is seen.
void focusByTab(QWidget& to, bool forward);
// Once a dialog or question over `parent`'s window has closed. With no window manager to hand
// it on, the keyboard of a window that closed is nowhere and the window's keys answer no more:
// the window under it asks for it once the closed one has gone (asked while it goes, the
// display drops the request). Under a window manager the display hands it back, but the
// toolkit, which still counted the closed window active then, is not told: the window is made
// its active one. Nothing while another window has the keyboard.
void handKeyboardBack(QWidget* parent);

}  // namespace Corvelane::Ui
