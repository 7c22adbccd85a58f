#include "controller/app/TerminalPopupDisplay.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace Corvelane::Controller {

TerminalPopupDisplay::TerminalPopupDisplay(bool interactive)
    : m_interactive(interactive), m_generation(std::make_shared<std::atomic<std::uint64_t>>(0))
{
}

bool TerminalPopupDisplay::standardInputIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

void TerminalPopupDisplay::showModal(const std::string& title, const std::string& text,
                                     const std::vector<std::string>& buttons, std::function<void(int)> answer)
{
    const std::uint64_t generation = ++*m_generation;
    std::string choices;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        choices += (i ? "  " : "") + std::string("[") + std::to_string(i + 1) + "] " + buttons[i];
    logMessage("Popup: " + title + " - " + text + (choices.empty() ? "" : " - " + choices), 1);
    std::cerr << "\n== " << title << " ==\n" << text << "\n";
    if (buttons.empty()) {
        std::cerr.flush();
        return;
    }
    std::cerr << choices << "\n";
    if (!m_interactive) {
        std::cerr << "(no terminal: answering " << buttons[0] << ")\n";
        std::cerr.flush();
        Dispatch::runOnMain([answer] { answer(0); });
        return;
    }
    std::cerr << "Your choice (1-" << buttons.size() << ", Return for 1): ";
    std::cerr.flush();
    const int count = static_cast<int>(buttons.size());
    auto generations = m_generation;
    // A dedicated reader: blocking on the terminal must not hold a pool worker forever.
    std::thread([answer, count, generation, generations] {
        std::string line;
        int index = 0;
        for (;;) {
            if (!std::getline(std::cin, line)) {
                index = 0;
                break;
            }
            if (line.empty()) {
                index = 0;
                break;
            }
            int value = 0;
            const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
            if (ec == std::errc() && end == line.data() + line.size() && value >= 1 && value <= count) {
                index = value - 1;
                break;
            }
            std::cerr << "Please type a number from 1 to " << count << ": ";
            std::cerr.flush();
        }
        Dispatch::runOnMain([answer, index, generation, generations] {
            if (generations->load() == generation) answer(index);
        });
    }).detach();
}

void TerminalPopupDisplay::closeModal()
{
    ++*m_generation;
}

void TerminalPopupDisplay::showSplashProgress(const std::string& title, const std::string& text)
{
    logMessage("Progress: " + title + " - " + text, 1);
    std::cerr << "\n== " << title << " ==\n" << text << "\n";
    std::cerr.flush();
}

void TerminalPopupDisplay::setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step)
{
    std::cerr << "  " << current << " / " << total << (step.empty() ? "" : "  " + step) << "\n";
    std::cerr.flush();
}

void TerminalPopupDisplay::closeSplash() {}

}  // namespace Corvelane::Controller
