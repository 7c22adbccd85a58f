// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows a popup appears in: a modal window with buttons, or the splash window's
// progress display. The interface toolkit implements it later; until then the terminal does.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class ModalPopupPresenter;

class PopupDisplay {
public:
    virtual ~PopupDisplay() = default;
    // Show a modal window; a click calls `answer` with the button's index. Main thread.
    virtual void showModal(const std::string& title, const std::string& text,
                           const std::vector<std::string>& buttons, std::function<void(int)> answer) = 0;
    virtual void closeModal() = 0;
    // A popup of the main window as its presenter describes it (kind, texts, fields, logo,
    // progress, option, models). The view writes what the user entered into the presenter
    // (the text answer, the option as "1" or empty) before `answer` gets the button's index;
    // a sign-in form hands its name and password to the presenter's sign-in callback alone.
    // A display without such views shows the title, the text and the buttons. Main thread.
    virtual void showPopup(const std::shared_ptr<ModalPopupPresenter>& popup, std::function<void(int)> answer);
    // A modal showing a code the user types on another device. The code is shown only where
    // the user reads it and never logged. It stays open until `answer` or closeModal, also
    // where nobody can answer it: its owner closes it when its time is up. Main thread.
    virtual void showCodeAlert(const std::string& title, const std::string& text, const std::string& code,
                               const std::vector<std::string>& buttons, std::function<void(int)> answer)
    {
        showModal(title, text + "\n\n" + code, buttons, std::move(answer));
    }
    // Changes to the modal shown now: its buttons (a countdown relabels the first), its text,
    // its progress. A display that cannot change a shown modal ignores them. Main thread.
    virtual void setModalButtons(const std::vector<std::string>& buttons) { (void)buttons; }
    virtual void setModalText(const std::string& text) { (void)text; }
    virtual void setModalProgress(std::int64_t total, std::int64_t current, const std::string& text)
    {
        (void)total, (void)current, (void)text;
    }
    // The certified device's choice in the modal shown now changed (its picture, its request,
    // its apply button): the view reads them again from the presenter. Main thread.
    virtual void refreshModalCertifiedDevice() {}
    // The transient info line over the main window; empty hides it. Main thread.
    virtual void showTransientText(const std::string& text) { (void)text; }
    // True where the display writes to where the log's lines already appear (the terminal):
    // a line just logged is then not shown a second time. Any thread.
    virtual bool showsTheLog() const { return false; }
    // The splash window in its extended form with an animated, indeterminate bar. Main thread.
    virtual void showSplashProgress(const std::string& title, const std::string& text) = 0;
    // A determinate bar at current of total, and the current step's text. Main thread.
    virtual void setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step) = 0;
    virtual void closeSplash() = 0;
    // False when nobody can answer (no terminal, or its input has ended): a modal is then
    // answered with its first button on its own. Main thread.
    virtual bool canAskTheUser() const { return true; }
};

}  // namespace Corvelane::Controller
