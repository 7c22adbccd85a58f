// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/TerminalPopupDisplay.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace Corvelane::Controller {

// Only the main thread touches the modal and the output; the reader thread only reads lines
// and posts them to the main queue, where each answers the modal shown at that moment.
struct TerminalPopupDisplay::Shared {
    bool interactive = false;
    int input = 0;
    std::ostream* output = &std::cerr;
    bool readerStarted = false;
    // The input has ended (closed terminal, end of file): nobody can answer any more.
    bool inputEnded = false;
    // The modal waiting for an answer, if any. Main thread.
    std::function<void(int)> answer;
    int buttonCount = 0;
    // The modal shown now waits for its owner without a terminal rather than taking its
    // first button.
    bool waits = false;
    // Counts the modals shown and closed: a first button taken without a terminal is handed
    // over on a later turn of the main queue, and only while its modal is still the one shown.
    std::uint64_t shown = 0;

    void prompt()
    {
        *output << "Your choice (1-" << buttonCount << ", Return for 1): ";
        output->flush();
    }

    // A line typed by the user, on the main thread: it answers the modal shown now.
    void takeLine(const std::string& line)
    {
        if (!answer || buttonCount == 0) return;
        int index = 0;
        if (!line.empty()) {
            int value = 0;
            const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
            if (ec != std::errc() || end != line.data() + line.size() || value < 1 || value > buttonCount) {
                *output << "Please type a number from 1 to " << buttonCount << ": ";
                output->flush();
                return;
            }
            index = value - 1;
        }
        answerWith(index);
    }

    void takeEnd()
    {
        inputEnded = true;
        if (!answer || buttonCount == 0 || waits) return;
        *output << "\n(input closed: answering with the first button)\n";
        output->flush();
        answerWith(0);
    }

    void answerWith(int index)
    {
        // Taken before the call: the answer usually shows the next modal.
        auto chosen = std::move(answer);
        answer = nullptr;
        buttonCount = 0;
        waits = false;
        chosen(index);
    }

    // One reader for the whole process, started with the first question: two readers would
    // race for the same lines and hand an answer to a dialog no longer shown.
    static void startReader(const std::shared_ptr<Shared>& shared)
    {
        if (shared->readerStarted) return;
        shared->readerStarted = true;
        const int fd = shared->input;
        std::weak_ptr<Shared> weak = shared;
        std::thread([fd, weak] {
            std::string pending;
            char buffer[512];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                pending.append(buffer, static_cast<std::size_t>(n));
                for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                    std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    Dispatch::runOnMain([weak, line] {
                        if (auto shared = weak.lock()) shared->takeLine(line);
                    });
                }
            }
            Dispatch::runOnMain([weak] {
                if (auto shared = weak.lock()) shared->takeEnd();
            });
        }).detach();
    }
};

TerminalPopupDisplay::TerminalPopupDisplay(bool interactive, int input, std::ostream* output)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->interactive = interactive;
    m_shared->input = input;
    if (output) m_shared->output = output;
}

TerminalPopupDisplay::~TerminalPopupDisplay() = default;

bool TerminalPopupDisplay::standardInputIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool TerminalPopupDisplay::canAskTheUser() const
{
    return m_shared->interactive && !m_shared->inputEnded;
}

namespace {

std::string choicesLine(const std::vector<std::string>& buttons)
{
    std::string choices;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        choices += (i ? "  " : "") + std::string("[") + std::to_string(i + 1) + "] " + buttons[i];
    return choices;
}

}  // namespace

void TerminalPopupDisplay::showModal(const std::string& title, const std::string& text,
                                     const std::vector<std::string>& buttons, std::function<void(int)> answer)
{
    const std::string choices = choicesLine(buttons);
    // The text is for the person at this computer only: it can carry a pairing code or an
    // account's name. The log keeps which popup was shown and what it offered.
    logMessage("Popup: " + title + (choices.empty() ? "" : " - " + choices), 1);
    // Kept also without buttons: a progress modal gets its buttons when the work ends.
    m_shared->answer = std::move(answer);
    m_shared->buttonCount = 0;
    m_shared->waits = false;
    ++m_shared->shown;
    m_offer(buttons, "\n== " + title + " ==\n" + text + "\n");
}

void TerminalPopupDisplay::showCodeAlert(const std::string& title, const std::string& text, const std::string& code,
                                         const std::vector<std::string>& buttons, std::function<void(int)> answer)
{
    logMessage("Popup: " + title, 1);
    m_shared->answer = std::move(answer);
    m_shared->buttonCount = 0;
    m_shared->waits = true;
    ++m_shared->shown;
    m_offer(buttons, "\n== " + title + " ==\n" + text + "\n\n    " + code + "\n\n");
}

void TerminalPopupDisplay::m_offer(const std::vector<std::string>& buttons, std::string text)
{
    // The terminal also takes the log's lines from other threads: the popup goes out in one
    // write, so none lands inside it (between a pairing code's digits and the line they are on).
    auto& out = *m_shared->output;
    m_shared->buttonCount = static_cast<int>(buttons.size());
    if (buttons.empty() || !m_shared->answer) {
        out << text;
        out.flush();
        return;
    }
    text += choicesLine(buttons) + "\n";
    if (!canAskTheUser() && m_shared->waits) {
        out << text + "(no terminal: this stays open until it is answered or its time is up)\n";
        out.flush();
        return;
    }
    if (!canAskTheUser()) {
        out << text + "(no terminal: answering " + buttons[0] + ")\n";
        out.flush();
        auto answer = std::move(m_shared->answer);
        m_shared->answer = nullptr;
        m_shared->buttonCount = 0;
        // The controller hands an answer to the popup it shows when the answer arrives: one
        // that replaced this modal before the queue came round (a pairing code right after a
        // sign-in error) would take it, and the pairing would be cancelled under the user.
        Dispatch::runOnMain([weak = std::weak_ptr<Shared>(m_shared), shown = m_shared->shown, answer] {
            const auto shared = weak.lock();
            if (shared && shared->shown == shown) answer(0);
        });
        return;
    }
    out << text;
    m_shared->prompt();
    Shared::startReader(m_shared);
}

void TerminalPopupDisplay::closeModal()
{
    m_shared->answer = nullptr;
    m_shared->buttonCount = 0;
    m_shared->waits = false;
    ++m_shared->shown;
}

void TerminalPopupDisplay::setModalButtons(const std::vector<std::string>& buttons)
{
    m_offer(buttons);
}

void TerminalPopupDisplay::setModalText(const std::string& text)
{
    *m_shared->output << text << "\n";
    m_shared->output->flush();
}

void TerminalPopupDisplay::setModalProgress(std::int64_t total, std::int64_t current, const std::string& step)
{
    setSplashProgress(total, current, step);
}

void TerminalPopupDisplay::showTransientText(const std::string& text)
{
    if (text.empty()) return;
    // Whoever set the line has logged it (the log reaches the terminal too): a second log line
    // would say it twice at once.
    logMessage("Terminal info line: " + text, Util::LogDebug);
    *m_shared->output << "(" << text << ")\n";
    m_shared->output->flush();
}

void TerminalPopupDisplay::showSplashProgress(const std::string& title, const std::string& text)
{
    logMessage("Progress: " + title + " - " + text, 1);
    *m_shared->output << "\n== " << title << " ==\n" << text << "\n";
    m_shared->output->flush();
}

void TerminalPopupDisplay::setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step)
{
    *m_shared->output << "  " << current << " / " << total << (step.empty() ? "" : "  " + step) << "\n";
    m_shared->output->flush();
}

void TerminalPopupDisplay::closeSplash() {}

}  // namespace Corvelane::Controller
