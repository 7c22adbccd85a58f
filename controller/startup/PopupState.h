// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one simple popup the application shows at a time: a question, an error or a progress
// display, mirrored to remote clients unless it is local-only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {

struct PopupState {
    bool localOnly = false;
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    bool lastButtonLocalOnly = false;
    bool showsProgress = false;
    std::int64_t progressTotal = 0;
    std::int64_t progressCurrent = 0;
    std::string progressText;
    // Behind its own pointer: an answer racing a replacement finds the whole handler or none.
    std::shared_ptr<std::function<void(int)>> onButton;

    // The buttons remote clients are offered.
    std::size_t remoteButtonCount() const;
};

// Texts longer than this go to remote clients as HTML.
inline constexpr std::size_t kMaxPlainRemotePopupText = 5000;

// Replace any popup on screen with a new one. Never blocks: the answer arrives through
// `onButton`. Main thread.
void showHtmlPopup(Controller::AppController& controller, bool localOnly, const std::string& title,
                   const std::string& text, bool showsProgress, const std::vector<std::string>& buttons,
                   bool lastButtonLocalOnly, std::function<void(int)> onButton);

// A local popup showing a code the user types on another device (the pairing code): the
// code goes to the display only, never to the remote clients or the log. Main thread.
void showCodePopup(Controller::AppController& controller, const std::string& title, const std::string& text,
                   const std::string& code, const std::vector<std::string>& buttons, std::function<void(int)> onButton);

// Close the popup on screen, of either kind; nothing when there is none. Main thread.
void closeProgressPopup(Controller::AppController& controller);

// Progress of the progress popup on screen: splash bar, step text and remote clients. Main thread.
void reportPopupProgress(Controller::AppController& controller, std::int64_t total, std::int64_t current,
                         const std::string& text);

// The HTML body remote clients get for a long text: escaped, line feeds as "<br>".
std::string popupTextAsHtml(const std::string& text);

}  // namespace Corvelane::Data
