// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Popups without windows: each is written to standard error, its title to the log. When standard input
// is a terminal the user answers there; otherwise the first button, the one Return would
// choose, answers at once. Every start-up dialog puts its harmless choice first.

#include "controller/app/PopupDisplay.h"

#include <iosfwd>
#include <memory>

namespace Corvelane::Controller {

class TerminalPopupDisplay final : public PopupDisplay {
public:
    // `interactive`: read answers from `input` (standard input, where it is a terminal).
    // Prompts go to `output`.
    explicit TerminalPopupDisplay(bool interactive, int input = 0, std::ostream* output = nullptr);
    ~TerminalPopupDisplay() override;
    static bool standardInputIsTerminal();

    void showModal(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                   std::function<void(int)> answer) override;
    void closeModal() override;
    // Shown like a modal, with the code on a line of its own. Without a terminal it waits
    // all the same: its owner closes it when the code is used or its time is up.
    void showCodeAlert(const std::string& title, const std::string& text, const std::string& code,
                       const std::vector<std::string>& buttons, std::function<void(int)> answer) override;
    void setModalButtons(const std::vector<std::string>& buttons) override;
    void setModalText(const std::string& text) override;
    void setModalProgress(std::int64_t total, std::int64_t current, const std::string& step) override;
    void showTransientText(const std::string& text) override;
    bool showsTheLog() const override { return true; }
    void showSplashProgress(const std::string& title, const std::string& text) override;
    void setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step) override;
    void closeSplash() override;
    bool canAskTheUser() const override;

    // One reader, its lines and the modal they answer; shared with the reader thread.
    struct Shared;

private:
    // Lists the buttons and waits for a choice (or takes the first without a terminal,
    // unless the modal `waits` for its owner to close it).
    void m_offer(const std::vector<std::string>& buttons, std::string text = {});

    std::shared_ptr<Shared> m_shared;
};

}  // namespace Corvelane::Controller
