// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Popups in windows: the main window's popups as an overlay over its content (kept while the
// window is hidden or minimised, and shown when it returns), the start-up and discard
// questions and the pairing code in a window of their own kept above the main window, the info
// line in the main window and the start-up steps on the splash. Main thread.

#include "controller/app/PopupDisplay.h"

#include <memory>

namespace Corvelane::Ui {

class MainWindow;
class UiFactory;

class WindowPopupDisplay final : public Controller::PopupDisplay {
public:
    // `window` finds the main window (null before it exists); `factory` shows the splash.
    // Both outlive the display.
    WindowPopupDisplay(std::function<MainWindow*()> window, UiFactory& factory);
    ~WindowPopupDisplay() override;

    void showModal(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                   std::function<void(int)> answer) override;
    void showCodeAlert(const std::string& title, const std::string& text, const std::string& code,
                       const std::vector<std::string>& buttons, std::function<void(int)> answer) override;
    void showPopup(const std::shared_ptr<Controller::ModalPopupPresenter>& popup,
                   std::function<void(int)> answer) override;
    void closeModal() override;
    void setModalButtons(const std::vector<std::string>& buttons) override;
    void setModalText(const std::string& text) override;
    void setModalProgress(std::int64_t total, std::int64_t current, const std::string& text) override;
    void refreshModalCertifiedDevice() override;
    void showTransientText(const std::string& text) override;
    void showSplashProgress(const std::string& title, const std::string& text) override;
    void setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step) override;
    void closeSplash() override;

    // The popup of the main window that waits for the window to return; false when none.
    bool hasPendingPopup() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Ui
