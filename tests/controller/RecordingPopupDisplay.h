// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window would show of popups, as lines, and the click of the modal shown.

#include "controller/app/PopupDisplay.h"

#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Turns each popup call into one line of text, so that a test can compare the whole sequence in
// order. Nothing is displayed and no button is pressed on its own: showModal keeps the answer
// callback, and the test plays the user by calling it with a button index.
class RecordingPopupDisplay final : public Controller::PopupDisplay {
public:
    // A modal is logged with its title and button count only, as in "modal:Title:2"; its text goes
    // to modalTexts.
    std::vector<std::string> calls;
    // The text of each modal shown, in order.
    std::vector<std::string> modalTexts;
    // Empty until the first showModal. A later modal replaces it, and closeModal leaves it in
    // place.
    std::function<void(int)> click;

    void showModal(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                   std::function<void(int)> answer) override
    {
        calls.push_back("modal:" + title + ":" + std::to_string(buttons.size()));
        modalTexts.push_back(text);
        click = std::move(answer);
    }
    void closeModal() override { calls.push_back("closeModal"); }
    void setModalButtons(const std::vector<std::string>& buttons) override
    {
        calls.push_back("buttons:" + (buttons.empty() ? std::string() : buttons[0]));
    }
    void setModalText(const std::string& text) override { calls.push_back("text:" + text); }
    void showTransientText(const std::string& text) override { calls.push_back("info:" + text); }
    void showSplashProgress(const std::string& title, const std::string&) override
    {
        calls.push_back("splash:" + title);
    }
    void setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step) override
    {
        // Current comes before total here, the reverse of the parameter order.
        calls.push_back("progress:" + std::to_string(current) + "/" + std::to_string(total) + ":" + step);
    }
    void closeSplash() override { calls.push_back("closeSplash"); }
};

}  // namespace Corvelane::Testing
