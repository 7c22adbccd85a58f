// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader reads of the views that paint their own content. A view that draws its
// items (a grid of tiles) hands the reader one child per item; a drawn slider hands it a value
// with its own text. The view implements the port below and registers itself once it is made;
// the reader's interfaces are made only when a reader asks, the items' one at a time, so a view
// of ten thousand items costs nothing more while no reader walks it. Main thread.

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QModelIndex;
class QTableView;
class QTableWidget;
class QWidget;

namespace Corvelane::Ui {

// The reader's interfaces of our own, the text fields' among them, asked before the toolkit's:
// once, before the first widget is made, as the toolkit keeps an interface it made.
void installAccessibleInterfaces();

// Nothing that happens inside `root` before it first shows is told a reader: a page built and
// filled out of sight gives a thousand names and states, which a reader, taking its events in
// turn, went through before the focus the page's opening gives, and heard the page seconds
// late. A reader reads the page's controls as they show.
void keepQuietUntilShown(QWidget& root);
// Nothing that changes inside `root` while it is hidden is told a reader, each time it hides (a
// side panel closed, whose fields fill again for every row chosen in the window): a reader
// taking the events in turn fell behind the keys, and pruned the events the keys gave.
void keepQuietWhileHidden(QWidget& root);
// `widget` shows a text that counts (a time left, every second) under a name of its own: a
// reader is told a name change only when its accessible name changes, never its text's, and
// reads its description when it asks.
void keepNameSteady(QWidget& widget);

// A view of page tabs (a row of segments that switch pages) is read as a tab list; taking the
// keyboard, it is told a reader as its chosen tab.
enum class AccessibleItemRole { listItem, treeItem, cell, pageTab };

// A text an item draws, as drawn (shortened or not), and the box it is drawn in, in the view's
// coordinates.
struct AccessibleItemText {
    QString text;
    QRect rect;
};

class AccessibleItems {
public:
    virtual ~AccessibleItems() = default;
    virtual int accessibleItemCount() const = 0;
    // The item's name: its title, and its second line after a comma when it has one.
    virtual QString accessibleItemName(int index) const = 0;
    // In the view's coordinates; an empty rectangle for an item that does not show.
    virtual QRect accessibleItemRect(int index) const = 0;
    virtual bool accessibleItemSelected(int index) const = 0;
    // The item the keyboard is on; -1 for none.
    virtual int accessibleCurrentItem() const = 0;
    // The reader's press on an item: what a double click does.
    virtual void accessibleActivate(int index) = 0;
    // What names the item whatever place it takes (an album's id): the item a reader holds
    // follows its tile through a refill that moves it, and its press opens that tile; once no
    // tile has it, the item stays, showing nowhere, and its press tells the reader it is gone.
    // Empty, as by default: the item is its place.
    virtual QString accessibleItemKey(int) const { return {}; }
    virtual AccessibleItemRole accessibleItemRole() const { return AccessibleItemRole::listItem; }
    // The texts the item draws, each a label of the item where it shows: a magnifier follows
    // them and a review of the screen reads them as drawn. None by default.
    virtual std::vector<AccessibleItemText> accessibleItemTexts(int) const { return {}; }
    // How many texts the item draws, which a reader asks far more often than the texts: a view
    // whose texts take laying out answers it without.
    virtual int accessibleItemTextCount(int index) const { return static_cast<int>(accessibleItemTexts(index).size()); }
    // The headings the view draws over groups of its items, in order, each read as a heading
    // after the items (a reader's list of headings jumps between the groups). None by default.
    virtual std::vector<AccessibleItemText> accessibleHeadings() const { return {}; }
};

// "Title, subtitle", or the title alone.
QString itemAccessibleName(const QString& title, const QString& subtitle);

// `view` is the widget of `items`: the reader sees its items while it lives.
void exposeAccessibleItems(QWidget& view, AccessibleItems& items);
// Before the items go (the view's destructor): the reader finds none from then on.
void withdrawAccessibleItems(QWidget& view);
// The items changed wholesale (a reload, a relayout that changed their number): each item a
// reader holds is put where its key now is, or kept as gone (a few of the latest) where no item
// has it; of the items without a key, those of places past the new end are dropped and those of
// the places that remain kept, each answering for what is there now.
void resetAccessibleItems(QWidget& view);
// The keyboard moved to `index`, or the selection changed to it: told to a reader when one
// listens, nothing otherwise.
void announceItemFocus(QWidget& view, int index);
// From a focus-in handler: the toolkit tells the view's own focus after the handler returns,
// and a reader would read the view, not its item; the item is told on the next turn instead,
// while the view still has the keyboard.
void announceItemFocusOnArrival(QWidget& view, int index);
void announceItemSelection(QWidget& view, int index);

class AccessibleValue {
public:
    virtual ~AccessibleValue() = default;
    virtual double accessibleValue() const = 0;
    virtual double accessibleMinimum() const = 0;
    virtual double accessibleMaximum() const = 0;
    virtual double accessibleStep() const = 0;
    virtual void setAccessibleValue(double value) = 0;
    // The value as the reader says it ("1:05 of 4:20", "40 %").
    virtual QString accessibleValueText() const = 0;
    // The value in the words a listener hears in place of its number ("1 minute 5 seconds of
    // 4 minutes 20 seconds"); the text above unless a view words it otherwise.
    virtual QString accessibleValueWords() const { return accessibleValueText(); }
};

// `view` draws a text of its own: the reader sees it as a label whose name is the widget's
// accessible name, which the view keeps to the text it shows. Setting a new name tells a
// listening reader once (a name change), so a view sets it only when its text changed.
void exposeAccessibleLabel(QWidget& view);
// `view` is a popup drawn over a window, or a question in a window of its own: the reader sees
// a dialog, named by the widget's accessible name (the popup's title), so that it tells the
// user a question came up.
void exposeAccessibleDialog(QWidget& view);
// `window` is a top-level window of ours made of a plain widget (a player window of its own):
// the reader sees a window, as it sees the main window, named by its title, so that switching
// to it tells the user a window came up and a reader's list of the program's windows holds it.
void exposeAccessibleWindow(QWidget& window);
// `view` is a panel with a title of its own, docked in a window or floating in one (a side
// panel), or a framed box of parts a user hears as one (a stage of the audio path): the reader
// sees a panel named by the widget's accessible name (the title), not the window frame the
// toolkit makes of a framed widget, which a reader says as a window.
void exposeAccessiblePanel(QWidget& view);
// `view` only lays out or draws the others (a rule between two parts of a panel): the reader
// passes through it as through a plain container, not the nameless window frame the toolkit
// makes of a framed widget.
void exposeAccessibleLayout(QWidget& view);
// `view` stands for one item of a list made of widgets (a search result): the reader sees an
// item with the role given, named by the widget's accessible name. Its press (the reader's
// default action) runs `press`, what a click on the item does; an item without one offers none.
void exposeAccessibleItem(QWidget& view, AccessibleItemRole role, std::function<void()> press = {});
// `view` holds the items of such a list (buttons read as list items): the reader sees a list named
// by the widget's accessible name, focused while one of its items has the keyboard.
void exposeAccessibleWidgetList(QWidget& view);
// A new text of `view` (a toggle's state, which its name says): where `view` has the keyboard,
// a listening reader is told it too, as a notification of its window, since the toolkit tells
// a reader of a new name without the name, which the reader then does not say.
void setAccessibleText(QWidget& view, const QString& text);

// A table cell that holds a widget (a button, a menu) as a reader should say it: the widget's
// name and value. A reader walks a table's cells, never the widgets laid over them, so a
// model answers its cells' accessible text with this. Empty for no widget.
QString cellWidgetAccessibleText(const QWidget* widget);
// The widget laid over the table's cell, or over the span that covers it; null for none.
QWidget* tableCellWidget(const QTableView& table, const QModelIndex& index);
// `widget` goes into the cell as QTableWidget::setCellWidget puts it, and the cell reads as it.
void setAccessibleCellWidget(QTableWidget& table, int row, int column, QWidget* widget);

// `moved` was put under another parent (a panel floated into a window of its own, docked into
// the main window, or taken back out of sight): it and everything in it are given new objects
// on the reader's bus. A reader keeps the parent it first learnt of each object and the toolkit
// never tells it of a new one, so it would climb from a control to the window the panel left
// (not active, or gone) and say nothing; new objects it has not met are looked up afresh.
void renewAccessibleObjects(QWidget& moved);

// The name a reader hears where `widget` has the keyboard: the current item's of a list, a
// tree or a table, else the widget's own.
QString readerFocusName(QWidget& widget);

// Tells a listening reader `text` once, as a notification of `window` (the reader speaks a
// notification when it shows): a track change. Nothing while no reader listens.
void announceToReader(QWidget& window, const QString& text);

// How a button of the interface's own is read: a push button or a check box by whether it is
// checkable, one of a set of choices, or an item of a list to choose from (a device), selected
// while checked and named by its name alone.
enum class AccessibleButtonRole { byKind, radioButton, listItem };
// `button` is read with that role, and a reader's press or toggle clicks it. Asked again, the
// role changes.
void exposeAccessibleButton(QAbstractButton& button, AccessibleButtonRole role = AccessibleButtonRole::byKind);

// `slider` is the widget of `value`: the reader sees a slider with that value while it lives.
void exposeAccessibleValue(QWidget& slider, AccessibleValue& value);
void withdrawAccessibleValue(QWidget& slider);
// The value's text changed: told to a reader when one listens.
void announceValueChange(QWidget& slider);
// The value changed where its words say what its number does not ("2 of 5 stars", not "2"): a
// reader speaks a value change as the bare number (the toolkit's bridge gives it no text of the
// value, and a description change reaches the reader without its text), so the words are told
// as a notification of the slider's window, with no value change; the number stays readable
// and settable through the value.
void announceValueWords(QWidget& slider);

}  // namespace Corvelane::Ui
