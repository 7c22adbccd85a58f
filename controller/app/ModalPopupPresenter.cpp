// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/ModalPopupPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "remote/events/EventJson.h"

namespace Corvelane::Controller {

namespace {

// Labels are kept in fixed buffers by the views.
constexpr std::size_t kMaxButtonLabelBytes = 127;

}  // namespace

ModalPopupPresenter::ModalPopupPresenter(AppController& popupOwner) : owner(&popupOwner) {}

std::shared_ptr<ModalPopupPresenter> ModalPopupPresenter::create(AppController& popupOwner)
{
    return std::shared_ptr<ModalPopupPresenter>(new ModalPopupPresenter(popupOwner));
}

// The controller releases the view of a popup it replaces; a popup dropped with the
// controller has no window left to hide.
ModalPopupPresenter::~ModalPopupPresenter() = default;

void ModalPopupPresenter::createView()
{
    m_viewShown = true;
    if (!owner->popupDisplay) return;
    // The window holds the popup weakly: a click that arrives after a replacement answers
    // nothing.
    std::weak_ptr<ModalPopupPresenter> weak = weak_from_this();
    owner->popupDisplay->showPopup(shared_from_this(), [weak](int index) {
        if (const auto popup = weak.lock()) {
            // A copy: the answer may replace the popup and with it this function.
            const auto answer = popup->onButton;
            if (popup->viewAnswer) {
                const auto [choice, value] = popup->viewAnswer(index);
                answer(choice, value);
                return;
            }
            // The option's state when the popup offers it ("1" ticked), else the text-input
            // popup's field, which the view keeps in inputText as the user edits it.
            if (popup->canBeDisabled) {
                answer(index, popup->value);
                return;
            }
            answer(index, popup->type == ModalPopupType::textInput ? popup->inputText : std::string());
        }
    });
}

void ModalPopupPresenter::releaseView()
{
    if (!m_viewShown) return;
    m_viewShown = false;
    if (owner->popupDisplay) owner->popupDisplay->closeModal();
}

void ModalPopupPresenter::setButtons(const std::vector<std::string>& newButtons)
{
    buttons = newButtons;
    if (m_viewShown && owner->popupDisplay) owner->popupDisplay->setModalButtons(buttons);
}

void ModalPopupPresenter::setMessage(const std::string& text)
{
    message = text;
    if (m_viewShown && owner->popupDisplay) owner->popupDisplay->setModalText(message);
}

void ModalPopupPresenter::refreshCertifiedDevice()
{
    if (m_viewShown && owner->popupDisplay) owner->popupDisplay->refreshModalCertifiedDevice();
}

void ModalPopupPresenter::updateProgress()
{
    if (!m_viewShown || !owner->popupDisplay) return;
    if (!completed) {
        owner->popupDisplay->setModalProgress(progressTotal, progressCurrent, progressText);
        return;
    }
    std::string result;
    for (const auto* text : {&aboveText, &resultText, &bottomText}) {
        if (text->empty()) continue;
        if (!result.empty()) result += '\n';
        result += *text;
    }
    owner->popupDisplay->setModalText(result);
}

void PopupDisplay::showPopup(const std::shared_ptr<ModalPopupPresenter>& popup, std::function<void(int)> answer)
{
    const std::string& body =
        popup->type == ModalPopupType::htmlAlert && popup->message.empty() ? popup->htmlText : popup->message;
    showModal(popup->title, body, popup->buttons, std::move(answer));
}

std::string countdownLabel(const std::string& title, std::uint64_t secondsLeft)
{
    return Remote::cutUtf8(title + " (" + std::to_string(secondsLeft) + ")", kMaxButtonLabelBytes);
}

}  // namespace Corvelane::Controller
