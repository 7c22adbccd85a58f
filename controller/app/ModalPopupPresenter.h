// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One modal popup of the main window: its kind, texts, buttons and answer callbacks, and
// whether its view is shown. The controller's current-popup slot holds the only long-lived
// reference; answer closures hold the controller weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Controller {

class AppController;

// The view the view layer builds; the values are also the remote "popupType" names in order.
enum class ModalPopupType : std::uint32_t {
    alert = 0,
    streamingLogin = 1,
    remotePairing = 2,
    textInput = 3,
    embeddedWindow = 4,
    progressOperation = 5,
    certifiedDevice = 6,
    htmlAlert = 7,
};

class ModalPopupPresenter : public std::enable_shared_from_this<ModalPopupPresenter> {
public:
    // An empty popup owned by `owner`'s slot once an opener puts it there. Main thread.
    static std::shared_ptr<ModalPopupPresenter> create(AppController& owner);
    ~ModalPopupPresenter();
    ModalPopupPresenter(const ModalPopupPresenter&) = delete;
    ModalPopupPresenter& operator=(const ModalPopupPresenter&) = delete;

    ModalPopupType type = ModalPopupType::alert;
    std::string title;
    std::string message;
    std::string htmlText;
    // The alert offers "do not show again"; its state comes back as the answer's value.
    bool canBeDisabled = false;
    std::string value;
    std::int32_t loginService = 0;
    bool hasLoginFields = false;
    std::uint32_t embeddedWidth = 200;
    std::uint32_t embeddedHeight = 200;
    bool embeddedFlag = false;
    std::vector<std::string> buttons;
    bool completed = false;
    std::uint32_t progressTotal = 0;
    std::uint32_t progressCurrent = 0;
    std::string progressText;
    std::string aboveText;
    std::string resultText;
    std::string bottomText;
    // (button index, value text); a no-op until an opener sets it.
    std::function<void(int, const std::string&)> onButton = [](int, const std::string&) {};
    // (Connect pressed, user name, password); a no-op until an opener sets it.
    std::function<void(bool, const std::string&, const std::string&)> onLogin =
        [](bool, const std::string&, const std::string&) {};
    std::string inputText;
    // The certified device's proposed models, the one chosen (-1: none) and what the view's
    // menu calls when the user picks another.
    std::vector<std::string> deviceModels;
    std::int64_t selectedModel = -1;
    std::function<void(std::int64_t)> pickModel;
    // What the certified device's choice shows beside the menu: the request to pick a model,
    // the chosen model's picture (empty: none) and the button that applies the model's
    // recommended settings, and what that button calls.
    std::string modelRequest;
    bool modelRequestShown = false;
    std::vector<std::uint8_t> devicePicture;
    bool applyShown = false;
    std::string applyTitle;
    bool applyEnabled = false;
    std::function<void()> applySettings;
    AppController* owner = nullptr;
    // Set once the caller has had its answer, so that nothing answers it a second time.
    bool answered = false;
    // A notice that answers itself and whose caller waits for nothing (the debug-logs notice):
    // a question asked while it shows takes its place instead of waiting for it.
    bool givesWay = false;
    // What the caller is told when the popup leaves without an answer (a popup that is no
    // question took its place, or it was dismissed), so that no caller waits for ever; a
    // no-op until an opener sets it.
    std::function<void()> onUnanswered = [] {};
    // What a click on the window's button `index` answers with (index, value), for popups
    // whose answer is a choice inside the view (the certified device's model); empty: the
    // button's index and no value.
    std::function<std::pair<int, std::string>(int)> viewAnswer;

    // Shows the popup in the main window; a click there answers it. Main thread.
    void createView();
    // Hides it; nothing when it is not shown. Main thread.
    void releaseView();
    bool hasView() const { return m_viewShown; }
    // Replace the buttons (also shown ones). Main thread.
    void setButtons(const std::vector<std::string>& newButtons);
    // Replace the message (also a shown one). Main thread.
    void setMessage(const std::string& text);
    // Show the progress fields, or the result texts once completed. Main thread.
    void updateProgress();
    // Show the certified device's fields above (also in a shown view). Main thread.
    void refreshCertifiedDevice();

private:
    explicit ModalPopupPresenter(AppController& owner);
    bool m_viewShown = false;
};

// The first title followed by the seconds left in parentheses, as a countdown shows it.
std::string countdownLabel(const std::string& title, std::uint64_t secondsLeft);

}  // namespace Corvelane::Controller
