// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/PopupState.h"

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "remote/core/RemoteControl.h"

namespace Corvelane::Data {

std::size_t PopupState::remoteButtonCount() const
{
    // With three buttons and the last one local, a remote client gets two. A single button is kept
    // even when marked local, so the remote popup is not left without one.
    if (lastButtonLocalOnly && buttons.size() >= 2) return buttons.size() - 1;
    return buttons.size();
}

std::string popupTextAsHtml(const std::string& text)
{
    // Texts carry file names, tags and server messages: escape them so a remote client never
    // renders them as markup.
    std::string body;
    // Room for the wrapper, 26 characters, and some escapes: a text of 800 bytes reserves 932.
    // More escapes only make the string grow.
    body.reserve(text.size() + text.size() / 8 + 32);
    body += "<html><body>";
    // Each byte of the source is looked at once, so the ampersand of an inserted escape is not
    // escaped again. The bytes of multi-byte UTF-8 characters match no case and pass unchanged.
    for (char c : text) {
        switch (c) {
        case '&': body += "&amp;"; break;
        case '<': body += "&lt;"; break;
        case '>': body += "&gt;"; break;
        case '"': body += "&quot;"; break;
        case '\'': body += "&#39;"; break;
        case '\n': body += "<br>"; break;
        default: body += c;
        }
    }
    body += "</body></html>";
    return body;
}

namespace {

// Makes the popup the controller's current one and offers it to the remote clients; the
// caller shows it on this computer.
void recordPopup(Controller::AppController& controller, bool localOnly, const std::string& title,
                 const std::string& text, bool showsProgress, const std::vector<std::string>& buttons,
                 bool lastButtonLocalOnly, std::function<void(int)> onButton)
{
    // There is one current popup at a time. The one before is taken down first and its callback
    // dropped without being called, so a replaced question gets no answer from here.
    closeProgressPopup(controller);

    auto popup = std::make_shared<PopupState>();
    popup->localOnly = localOnly;
    popup->title = title;
    popup->text = text;
    popup->buttons = buttons;
    popup->lastButtonLocalOnly = lastButtonLocalOnly;
    popup->showsProgress = showsProgress;
    controller.popup = popup;
    // Set before the remote clients or the window are told of the popup, so that an early answer
    // finds its callback in the record.
    popup->onButton = std::make_shared<std::function<void(int)>>(std::move(onButton));

    if (!localOnly && controller.remoteControl) {
        // Only the end of the list is cut, so a button has the same index on a remote client as on
        // this computer.
        const std::vector<std::string> remoteButtons(buttons.begin(),
                                                     buttons.begin() + static_cast<std::ptrdiff_t>(popup->remoteButtonCount()));
        auto& server = controller.remoteControl->server();
        // A long text travels as HTML with the plain text left empty. One of exactly the limit
        // still goes as a plain alert, and a progress popup does so at any length.
        if (!showsProgress && text.size() > kMaxPlainRemotePopupText)
            server.showPopup(Remote::PopupType::HtmlAlert, title, std::string(), remoteButtons, false,
                             popupTextAsHtml(text));
        else
            server.showPopup(showsProgress ? Remote::PopupType::ProgressOperation : Remote::PopupType::Alert, title,
                             text, remoteButtons, false, std::string());
    }
}

// What a press of a button of the shown popup does.
std::function<void(int)> closesPopup(Controller::AppController& controller)
{
    // The window may outlive the controller, hence the weak pointer; a press after that does
    // nothing. The index goes through the controller's closePopup, not straight to the callback.
    return [weak = controller.weakSelf()](int index) {
        if (auto strong = weak.lock()) strong->closePopup(index);
    };
}

}  // namespace

void showHtmlPopup(Controller::AppController& controller, bool localOnly, const std::string& title,
                   const std::string& text, bool showsProgress, const std::vector<std::string>& buttons,
                   bool lastButtonLocalOnly, std::function<void(int)> onButton)
{
    recordPopup(controller, localOnly, title, text, showsProgress, buttons, lastButtonLocalOnly, std::move(onButton));
    // Without a display the popup is still on record and, unless local only, already offered to
    // the remote clients.
    if (!controller.popupDisplay) return;
    // The progress display is given no buttons and no press handler; buttons passed with a
    // progress popup reach only the remote clients.
    if (showsProgress) {
        controller.popupDisplay->showSplashProgress(title, text);
        return;
    }
    controller.popupDisplay->showModal(title, text, buttons, closesPopup(controller));
}

void showCodePopup(Controller::AppController& controller, const std::string& title, const std::string& text,
                   const std::string& code, const std::vector<std::string>& buttons, std::function<void(int)> onButton)
{
    // The record never holds the code: it is this computer's to show, no remote's to read.
    recordPopup(controller, true, title, text, false, buttons, false, std::move(onButton));
    if (controller.popupDisplay)
        controller.popupDisplay->showCodeAlert(title, text, code, buttons, closesPopup(controller));
}

void closeProgressPopup(Controller::AppController& controller)
{
    // This copy keeps the record alive after the controller lets go of it below, since its flags
    // still decide what to close. It takes down a question as well as a progress popup.
    auto popup = controller.popup;
    if (!popup) return;
    popup->onButton.reset();
    // Forgotten first: a window or a remote client that fails to close must not leave the
    // record behind for ever.
    controller.popup.reset();
    if (!popup->localOnly && controller.remoteControl) controller.remoteControl->server().closePopup();
    if (controller.popupDisplay) {
        if (popup->showsProgress)
            controller.popupDisplay->closeSplash();
        else
            controller.popupDisplay->closeModal();
    }
}

void reportPopupProgress(Controller::AppController& controller, std::int64_t total, std::int64_t current,
                         const std::string& text)
{
    auto popup = controller.popup;
    // Reports are posted from the database thread's work and can arrive after the popup is gone;
    // they are dropped then.
    if (!popup) return;
    popup->progressTotal = total;
    popup->progressCurrent = current;
    popup->progressText = text;
    if (!popup->localOnly && controller.remoteControl)
        controller.remoteControl->server().updatePopupProgress(total, current, text);
    controller.setSplashProgress(total, current, text);
}

}  // namespace Corvelane::Data
