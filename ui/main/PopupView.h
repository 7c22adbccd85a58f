// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The view of a main-window popup: one view for every kind but progress (message, sign-in,
// pairing code, text input, embedded view, certified device, HTML text), the progress view,
// and the rules that choose their parts. The rules are plain functions of the presenter's
// record so that each can be read and checked on its own. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Corvelane::Controller {
class ModalPopupPresenter;
}

namespace Corvelane::Ui {

// Which parts a popup of one kind shows.
struct PopupParts {
    bool signIn = false;
    // The service's logo in the sign-in block, at height 150; 0 draws none.
    double logoWidth = 0;
    bool loginFields = false;
    bool digitCode = false;
    bool optionCheckbox = false;
    bool textInput = false;
    bool embedded = false;
    bool html = false;
    bool progress = false;
    bool certifiedDevice = false;
    // The certified device's models menu and its request to pick one.
    bool modelsMenu = false;
    bool modelRequest = false;
    // The view is at least 0.45 of the window's width (all but the certified device).
    bool minimumWidth = true;

    bool operator==(const PopupParts&) const = default;
};

PopupParts popupParts(const Controller::ModalPopupPresenter& popup);

// The progress view's parts for the presenter's progress fields.
struct ProgressParts {
    bool barShown = false;
    bool indeterminate = false;
    // 0 to 1 while determinate.
    double value = 0;
    std::string firstLine;
    bool firstLineRed = false;
    // The result text in its scroller and the bottom line, once completed with a bottom text.
    bool detailsShown = false;
    std::string details;
    std::string bottomLine;

    bool operator==(const ProgressParts&) const = default;
};

ProgressParts progressParts(const Controller::ModalPopupPresenter& popup);

// The HTML text as the popup shows it: the paragraphs and their bold and italic runs, as
// Qt rich text with nothing the text could load (no images, styles or scripts survive, and
// nothing is fetched). Empty when the text does not parse or is longer than the cap.
std::string popupHtmlRichText(const std::string& html);

// The popup's view inside `host` (the main window's content or a window of its own). It
// holds the presenter weakly; `answer` gets a button's index once the view has written the
// user's entries into the presenter. It takes the keyboard, and gives it back once it goes to
// `keyboardBefore` (what had it before the popup was asked for; by default what has it now).
class PopupView {
public:
    PopupView(QWidget* host, std::shared_ptr<Controller::ModalPopupPresenter> popup, std::function<void(int)> answer,
              QWidget* keyboardBefore = nullptr);
    ~PopupView();
    PopupView(const PopupView&) = delete;
    PopupView& operator=(const PopupView&) = delete;

    // The panel of the popup (under the object name "popupView").
    QWidget* widget() const;
    void setButtons(const std::vector<std::string>& titles);
    void setMessage(const std::string& text);
    void updateProgress();
    // The certified device's request, chosen model, picture and apply button, read again
    // from the presenter.
    void refreshCertifiedDevice();
    // Puts the keyboard into the sign-in or text field where the popup has one.
    void focusField();
    // Sizes and centres the panel in its host.
    void place();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Ui
