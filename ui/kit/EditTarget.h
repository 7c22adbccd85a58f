// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A view that takes the Edit menu's commands while it holds the focus: the window asks the one
// around the focus widget whether a command can run, and runs it there. Main thread.

class QWidget;

namespace Corvelane::Ui {

class EditTarget {
public:
    enum class Command { Cut, Copy, Paste, Remove, SelectAll };
    virtual ~EditTarget() = default;
    virtual bool canEdit(Command command) const = 0;
    virtual void edit(Command command) = 0;

    // The target that is the application's focus widget or holds it; null when none does.
    static EditTarget* focused();
    // The target of `widget` or of the first of its parents that is one.
    static EditTarget* of(QWidget* widget);
};

}  // namespace Corvelane::Ui
