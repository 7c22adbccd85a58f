// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls gallery's sheet: every drawn control of the interface in its states, on one
// widget, with the few the pointer tests and the benchmark look for by name. Main thread.

class QWidget;

namespace Corvelane::Ui {
class FilledButton;
class SettingsBox;
class SegmentedControl;
class PopupButtonBase;
}  // namespace Corvelane::Ui

namespace Corvelane::Gallery {

struct Sheet {
    QWidget* sheet = nullptr;
    Ui::FilledButton* hoveredFilled = nullptr;  // emphasised, with the pointer over it in the sheets
    Ui::FilledButton* pointerFilled = nullptr;  // emphasised, for a real pointer
    Ui::SettingsBox* settingsBox = nullptr;
    QWidget* settingsHelp = nullptr;
    Ui::SegmentedControl* segments = nullptr;
    Ui::PopupButtonBase* longPopup = nullptr;  // its title longer than the button
    int controls = 0;                          // drawn controls on the sheet
};

// A new sheet in the current theme and font size; the caller owns `sheet`.
Sheet buildSheet();

}  // namespace Corvelane::Gallery
