// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A view that takes the Edit menu's commands while it holds the focus: the window asks the one
// around the focus widget whether a command can run, and runs it there. PlayNext puts the
// view's chosen items (its current one when none is chosen) after the playing track, as its
// row menu's entry does. Main thread.

class QWidget;

namespace Corvelane::Ui {

class EditTarget {
public:
    enum class Command { Cut, Copy, Paste, Remove, SelectAll, PlayNext };
    virtual ~EditTarget() = default;
    virtual bool canEdit(Command command) const = 0;
    virtual void edit(Command command) = 0;

    // The target that is the application's focus widget or holds it; null when none does. The
    // menu bar opened from the keyboard, or a menu, takes the focus while it is open: the widget
    // that had it before counts then.
    static EditTarget* focused();
    // Once, after the application is made: the focus is followed for the menu bar's commands.
    static void followFocus();
    // The target of `widget` or of the first of its parents that is one.
    static EditTarget* of(QWidget* widget);
};

}  // namespace Corvelane::Ui
