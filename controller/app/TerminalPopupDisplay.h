#pragma once
// Popups without windows: each is written to standard error and the log. When standard input
// is a terminal the user answers there; otherwise the first button, the one Return would
// choose, answers at once. Every start-up dialog puts its harmless choice first.

#include "controller/app/PopupDisplay.h"

#include <atomic>
#include <memory>

namespace Corvelane::Controller {

class TerminalPopupDisplay final : public PopupDisplay {
public:
    // `interactive`: read answers from standard input (only where it is a terminal).
    explicit TerminalPopupDisplay(bool interactive);
    static bool standardInputIsTerminal();

    void showModal(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                   std::function<void(int)> answer) override;
    void closeModal() override;
    void showSplashProgress(const std::string& title, const std::string& text) override;
    void setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step) override;
    void closeSplash() override;

private:
    bool m_interactive;
    // Bumped by every new or closed modal, so an answer typed for an older one is dropped.
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation;
};

}  // namespace Corvelane::Controller
