// SPDX-License-Identifier: GPL-3.0-or-later
// The application controller's modal popups, progress operations and info line.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "foundation/dispatch/DelayedCall.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace Corvelane::Controller {

namespace {

using AnswerCallback = std::function<void(int, const std::string&)>;

bool isMirroredToRemote(ModalPopupType type)
{
    return type == ModalPopupType::alert || type == ModalPopupType::progressOperation ||
           type == ModalPopupType::htmlAlert || type == ModalPopupType::certifiedDevice;
}

// The kinds of popup that ask something, their callers waiting for the answer.
bool isQuestionKind(ModalPopupType type)
{
    return type == ModalPopupType::alert || type == ModalPopupType::htmlAlert ||
           type == ModalPopupType::certifiedDevice;
}

// A question never pushes another aside. One without buttons is a notice its opener takes
// down (a wait text), which nobody could answer: it neither waits nor is waited for.
bool isQuestion(const ModalPopupPresenter& popup)
{
    return isQuestionKind(popup.type) && !popup.buttons.empty();
}

// A popup leaving without an answer still answers its caller, once.
void tellUnanswered(ModalPopupPresenter& popup)
{
    if (popup.answered) return;
    popup.answered = true;
    const auto tell = popup.onUnanswered;
    tell();
}

void dismiss(AppController& controller, ModalPopupPresenter& popup, bool tellRemote)
{
    popup.releaseView();
    if (tellRemote && controller.remoteControl) controller.remoteControl->server().closePopup();
}

// The answer of a popup: hides it, closes it on remote clients when they were shown it, then
// calls `callback`. Only the popup in the slot can be answered, and only once, so a second
// answer (window and remote app) or one for a replaced popup does nothing, and the slot is
// emptied only while it still holds this popup: one the callback opened stays open, else the
// next question waiting shows.
AnswerCallback makeAnswer(const std::weak_ptr<AppController>& weakController,
                          const std::weak_ptr<ModalPopupPresenter>& weakPopup, bool tellRemote, AnswerCallback callback)
{
    return [weakController, weakPopup, tellRemote, callback = std::move(callback)](int index, const std::string& value) {
        const auto controller = weakController.lock();
        const auto popup = weakPopup.lock();
        if (!controller || !popup || controller->currentPopup != popup || popup->answered) return;
        popup->answered = true;
        dismiss(*controller, *popup, tellRemote);
        callback(index, value);
        controller->releasePopup(popup);
    };
}

}  // namespace

void AppController::m_installPopup(const std::shared_ptr<ModalPopupPresenter>& popup)
{
    auto replaced = std::exchange(currentPopup, popup);
    if (!replaced) return;
    if (replaced->hasView()) {
        replaced->releaseView();
        if (currentPopup && remoteControl) remoteControl->server().closePopup();
    }
    tellUnanswered(*replaced);
}

void AppController::m_openQuestion(const std::shared_ptr<ModalPopupPresenter>& popup,
                                   std::function<void(ModalPopupPresenter&)> show)
{
    const bool questionWaiting =
        currentPopup && isQuestion(*currentPopup) && !currentPopup->answered && !currentPopup->givesWay;
    if (isQuestion(*popup) && (questionWaiting || !m_waitingPopups.empty())) {
        logMessage("Popup waits for the one shown: " + popup->title, Util::LogInfo);
        m_waitingPopups.push_back({popup, std::move(show)});
        m_showNextWaiting();
        return;
    }
    m_installPopup(popup);
    show(*popup);
}

void AppController::m_showNextWaiting()
{
    if (currentPopup || m_waitingPopups.empty()) return;
    auto next = std::move(m_waitingPopups.front());
    m_waitingPopups.erase(m_waitingPopups.begin());
    m_installPopup(next.popup);
    next.show(*next.popup);
}

void AppController::releasePopup(const std::shared_ptr<ModalPopupPresenter>& popup)
{
    if (!popup || currentPopup != popup) return;
    currentPopup.reset();
    m_showNextWaiting();
}

void AppController::showPopup(const std::string& title, const std::string& message,
                              const std::vector<std::string>& buttons, std::function<void(int)> onAnswer)
{
    showPopupWithValue(title, message, buttons, false,
                       [onAnswer = std::move(onAnswer)](int index, bool) { onAnswer(index); });
}

void AppController::showPopupWithValue(const std::string& title, const std::string& message,
                                       const std::vector<std::string>& buttons, bool canBeDisabled,
                                       std::function<void(int, bool)> onAnswer)
{
    m_openAlert(title, message, buttons, canBeDisabled, std::move(onAnswer), -1, nullptr);
}

void AppController::m_openAlert(const std::string& title, const std::string& message,
                                const std::vector<std::string>& buttons, bool canBeDisabled,
                                std::function<void(int, bool)> onAnswer, int unansweredIndex,
                                std::function<void(const std::shared_ptr<ModalPopupPresenter>&)> whenShown)
{
    // The same words already on screen or waiting their turn: a second copy tells the user
    // nothing (a renderer refusing every format says so at each Play). This one counts as
    // unanswered.
    const auto same = [&](const std::shared_ptr<ModalPopupPresenter>& other) {
        return other && other->type == ModalPopupType::alert && !other->answered && other->title == title &&
               other->message == message && other->buttons == buttons;
    };
    if (same(currentPopup) ||
        std::any_of(m_waitingPopups.begin(), m_waitingPopups.end(), [&](const WaitingPopup& w) { return same(w.popup); })) {
        logMessage("Popup already shown: " + title, Util::LogInfo);
        onAnswer(unansweredIndex, false);
        return;
    }
    auto popup = ModalPopupPresenter::create(*this);
    popup->type = ModalPopupType::alert;
    popup->title = title;
    popup->message = message;
    popup->value.clear();
    popup->buttons = buttons;
    popup->canBeDisabled = canBeDisabled;
    popup->onUnanswered = [onAnswer, unansweredIndex] { onAnswer(unansweredIndex, false); };
    popup->onButton = makeAnswer(weakSelf(), popup, true,
                                 [onAnswer = std::move(onAnswer)](int index, const std::string& value) {
                                     onAnswer(index, !value.empty());
                                 });
    m_openQuestion(popup, [this, whenShown = std::move(whenShown)](ModalPopupPresenter& shown) {
        if (remoteControl)
            remoteControl->server().showPopup(Remote::PopupType::Alert, shown.title, shown.message, shown.buttons,
                                              shown.canBeDisabled, std::string());
        shown.createView();
        if (whenShown) whenShown(shown.shared_from_this());
    });
}

std::function<void(int)> AppController::showPopupAndWait(const std::string& title, const std::string& message,
                                                         const std::vector<std::string>& buttons, bool canBeDisabled,
                                                         std::uint64_t seconds, std::function<void(int, bool)> onAnswer)
{
    if (buttons.empty()) return [](int) {};
    auto answered = std::make_shared<bool>(false);
    auto shownPopup = std::make_shared<std::weak_ptr<ModalPopupPresenter>>();
    std::weak_ptr<AppController> weakController = weakSelf();
    // The countdown starts when the popup shows, also when it waited behind another question;
    // pushed aside, the popup answers what its time-out would.
    m_openAlert(
        title, message, buttons, canBeDisabled,
        [answered, onAnswer = std::move(onAnswer)](int index, bool option) {
            *answered = true;
            onAnswer(index, option);
        },
        0,
        [weakController, buttons, answered, seconds, shownPopup](const std::shared_ptr<ModalPopupPresenter>& shown) {
            std::weak_ptr<ModalPopupPresenter> waiting = shown;
            *shownPopup = waiting;
            Dispatch::runOnMain([weakController, waiting, buttons, answered, seconds] {
                m_countdownStep(weakController, waiting, buttons, answered, seconds, 0);
            });
        });
    return [weakController, shownPopup, answered](int button) {
        const auto controller = weakController.lock();
        const auto popup = shownPopup->lock();
        if (!controller || *answered || !popup || controller->currentPopup != popup) return;
        logMessage("Popup withdrawn: " + popup->title, Util::LogInfo);
        const auto answer = popup->onButton;
        answer(button, std::string());
    };
}

// Runs on main-queue timers rather than a sleeping worker: the answered flag and the popup
// are then only ever touched on the main thread.
void AppController::m_countdownStep(std::weak_ptr<AppController> weakController,
                                    std::weak_ptr<ModalPopupPresenter> waiting, std::vector<std::string> buttons,
                                    std::shared_ptr<bool> answered, std::uint64_t seconds, std::uint64_t count)
{
    const auto controller = weakController.lock();
    if (!controller || *answered) return;
    // A popup that replaced the waiting one is never relabelled or answered by its countdown.
    const auto popup = waiting.lock();
    if (!popup || controller->currentPopup != popup) return;
    if (count < seconds) {
        auto labels = buttons;
        labels[0] = countdownLabel(buttons[0], seconds - count);
        controller->setPopupButtons(labels);
        Dispatch::runOnMainAfter(std::chrono::seconds(1), [=] {
            m_countdownStep(weakController, waiting, buttons, answered, seconds, count + 1);
        });
        return;
    }
    const auto answer = popup->onButton;
    answer(0, std::string());
}

std::shared_ptr<ModalPopupPresenter> AppController::showFilledPopup(
    ModalPopupType type, const std::function<void(ModalPopupPresenter&)>& fill,
    std::function<void(int, const std::string&)> onAnswer, std::function<void()> announce)
{
    auto popup = ModalPopupPresenter::create(*this);
    popup->type = type;
    const bool question = isQuestionKind(type);
    if (!question) m_installPopup(popup);
    if (fill) fill(*popup);
    if (question) {
        // Unanswered, it answers what its first button would in the window (the certified
        // device: the model shown), or with no button.
        std::weak_ptr<ModalPopupPresenter> weakPopup = popup;
        popup->onUnanswered = [weakPopup, onAnswer] {
            const auto left = weakPopup.lock();
            const auto [index, value] = left && left->viewAnswer ? left->viewAnswer(0)
                                                                 : std::pair<int, std::string>(-1, std::string());
            onAnswer(index, value);
        };
    }
    // Remote clients hear that it closed only when they were shown it.
    popup->onButton = makeAnswer(weakSelf(), popup, isMirroredToRemote(type), std::move(onAnswer));
    auto show = [announce = std::move(announce)](ModalPopupPresenter& shown) {
        if (announce) announce();
        shown.createView();
    };
    if (question)
        m_openQuestion(popup, std::move(show));
    else
        show(*popup);
    return popup;
}

void AppController::setPopupButtons(const std::vector<std::string>& buttons)
{
    if (!currentPopup) return;
    currentPopup->setButtons(buttons);
    if (remoteControl) remoteControl->server().setPopupButtons(buttons);
}

void AppController::showAudioUnitPopup(const std::string& title, std::uint32_t width, std::uint32_t height,
                                       const std::vector<std::string>& buttons,
                                       std::function<void(ModalPopupPresenter&)> onView,
                                       std::function<void(int)> onAnswer)
{
    auto popup = ModalPopupPresenter::create(*this);
    m_installPopup(popup);
    popup->type = ModalPopupType::embeddedWindow;
    popup->title = title;
    popup->value.clear();
    popup->buttons = buttons;
    popup->embeddedWidth = width;
    popup->embeddedHeight = height;
    popup->embeddedFlag = false;
    popup->onButton = makeAnswer(weakSelf(), popup, false,
                                 [onAnswer = std::move(onAnswer)](int index, const std::string&) { onAnswer(index); });
    popup->createView();
    if (onView) onView(*popup);
}

void AppController::answerPopupFromRemote(int buttonIndex, bool option)
{
    if (const auto popup = currentPopup) {
        // Remote apps are shown alerts and progress only: their answer is never one to a
        // popup of this window alone (an audio plug-in's editor, a sign-in form).
        if (!isMirroredToRemote(popup->type)) return;
        const auto answer = popup->onButton;
        answer(buttonIndex, option ? "1" : "");
        return;
    }
    closePopupFromRemote(buttonIndex);
}

void AppController::beginProgressOperation(const std::string& title, const std::string& message,
                                           std::shared_ptr<std::atomic<bool>> cancel)
{
    auto popup = ModalPopupPresenter::create(*this);
    m_installPopup(popup);
    popup->type = ModalPopupType::progressOperation;
    popup->completed = false;
    popup->title = title;
    popup->message = message;
    popup->value.clear();
    const std::string cancelText = Util::localizedString("CancelButton");
    if (cancel) popup->buttons = {cancelText};
    std::weak_ptr<AppController> weakController = weakSelf();
    std::weak_ptr<ModalPopupPresenter> weakPopup = popup;
    // While the work runs, Cancel only raises the flag; the popup closes on the press that
    // follows the end (or at once when there is nothing to cancel).
    popup->onButton = [weakController, weakPopup, cancel](int, const std::string&) {
        const auto controller = weakController.lock();
        const auto popup = weakPopup.lock();
        if (!controller || !popup || controller->currentPopup != popup) return;
        if (cancel) cancel->exchange(true);
        if (cancel && !popup->completed) return;
        dismiss(*controller, *popup, true);
        controller->releasePopup(popup);
    };
    // Remote apps always get a Cancel button, which closes a popup without a flag.
    if (remoteControl)
        remoteControl->server().showPopup(Remote::PopupType::ProgressOperation, title, message, {cancelText}, false,
                                          std::string());
    popup->createView();
}

void AppController::updateProgressText(const std::string& text)
{
    if (!currentPopup) return;
    currentPopup->setMessage(text);
    if (remoteControl) remoteControl->server().updatePopupText(text);
}

void AppController::setPopupProgress(std::uint64_t total, std::uint64_t current, const std::string& text)
{
    if (!currentPopup) return;
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    currentPopup->progressTotal = static_cast<std::uint32_t>(std::min(total, most));
    currentPopup->progressCurrent = static_cast<std::uint32_t>(std::min(current, most));
    currentPopup->progressText = text;
    currentPopup->updateProgress();
    if (remoteControl)
        remoteControl->server().updatePopupProgress(static_cast<std::int64_t>(std::min(total, most)),
                                                    static_cast<std::int64_t>(std::min(current, most)), text);
}

void AppController::dismissCurrentPopup()
{
    const auto popup = std::exchange(currentPopup, nullptr);
    if (popup) popup->releaseView();
    if (remoteControl) remoteControl->server().closePopup();
    if (popup) tellUnanswered(*popup);
    m_showNextWaiting();
}

void AppController::endProgressOperation(const std::string& aboveText, const std::string& resultText,
                                          const std::string& bottomText)
{
    if (!currentPopup) return;
    currentPopup->completed = true;
    currentPopup->aboveText = aboveText;
    currentPopup->resultText = resultText;
    currentPopup->bottomText = bottomText;
    currentPopup->updateProgress();
    if (remoteControl) remoteControl->server().endPopupProgress({aboveText, resultText, bottomText});
}

void AppController::showInfoLine(const std::string& text, double seconds, bool logged)
{
    m_infoLineClearing.reset();
    m_infoLine = text;
    if (popupDisplay && !(logged && popupDisplay->showsTheLog())) popupDisplay->showTransientText(text);
    if (remoteControl) remoteControl->server().sendOverlayMessage(text);
    if (text.empty()) return;
    const double delayMs = std::isfinite(seconds) && seconds > 0 ? std::min(std::round(seconds * 1000.0), 1e15) : 0.0;
    std::weak_ptr<AppController> weakController = weakSelf();
    m_infoLineClearing = std::make_shared<Util::DelayedCall>(static_cast<std::uint64_t>(delayMs), false, [weakController] {
        const auto controller = weakController.lock();
        if (!controller) return;
        controller->m_infoLine.clear();
        if (controller->popupDisplay) controller->popupDisplay->showTransientText(std::string());
        if (controller->remoteControl) controller->remoteControl->server().sendOverlayMessage(std::string());
    });
}

}  // namespace Corvelane::Controller
