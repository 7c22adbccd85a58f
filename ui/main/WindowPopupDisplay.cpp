// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/WindowPopupDisplay.h"

#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupButtonBar.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/UiFactory.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PopupCard.h"
#include "ui/main/PopupView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

QString questionText(const std::string& s)
{
    return QString::fromStdString(s);
}

QFont sized(double normal, double large, bool bold)
{
    QFont f;
    f.setPointSizeF(pointSizeFor(Theme::largeFontEnabled() ? large : normal));
    f.setBold(bold);
    return f;
}

}  // namespace

// Named rather than anonymous: the display's Impl holds these.
namespace PopupWindows {

// A question in a window of its own: the icon, the title, the text (and a code), and the row
// of buttons, the first the default one at the trailing end, the others grey before it.
class QuestionWindow {
public:
    QuestionWindow(QWidget* above, const std::string& title, const std::string& text, const std::string& code,
                   std::function<void(int)> answer)
        : m_answer(std::move(answer))
    {
        m_window = new PopupCard(above, Qt::Dialog);
        m_window->setObjectName(QStringLiteral("popupWindow"));
        // Its role before its title: naming it makes the toolkit's own interface otherwise.
        exposeAccessibleDialog(*m_window);
        m_window->setWindowTitle(title.empty() ? QStringLiteral("Corvelane Forge question") : questionText(title));
        // A reader announces the question by its title and reads its text after.
        m_window->setAccessibleName(m_window->windowTitle());
        m_window->setAccessibleDescription(questionText(text));
        m_window->setWindowModality(above ? Qt::WindowModal : Qt::ApplicationModal);
        if (!above) m_window->setWindowFlag(Qt::WindowStaysOnTopHint);
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* row = new QHBoxLayout(m_window);
        row->setContentsMargins(20, 20, 20, 20);
        auto* icon = new QLabel(m_window);
        icon->setObjectName(QStringLiteral("popupWindowIcon"));
        icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon);
        auto* column = new QVBoxLayout;
        row->addLayout(column, 1);
        m_title = label("popupWindowTitle", sized(12, 16, true), Theme::Colour::text);
        m_title->setText(questionText(title));
        m_text = label("popupWindowText", sized(12, 16, false), Theme::Colour::secondaryText);
        m_text->setText(questionText(text));
        column->addWidget(m_title);
        column->addWidget(m_text);
        if (!code.empty()) {
            // For the user's eyes only: shown here, selectable, never logged.
            m_code = label("popupWindowCode", sized(36, 44, true), Theme::Colour::text);
            m_code->setText(questionText(code));
            m_code->setAlignment(Qt::AlignCenter);
            m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(m_code);
        }
        m_buttons = new QHBoxLayout;
        m_buttons->addStretch(1);
        column->addLayout(m_buttons);
        auto* press = new QShortcut(QKeySequence(Qt::Key_Return), m_window);
        QObject::connect(press, &QShortcut::activated, m_window, [this] { pressDefault(); });
        auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), m_window);
        QObject::connect(enter, &QShortcut::activated, m_window, [this] { pressDefault(); });
        // Escape answers as the Cancel button does, wherever it stands; a question without
        // one is not put aside by a key.
        auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), m_window);
        QObject::connect(cancel, &QShortcut::activated, m_window, [this] { pressCancel(); });
    }
    // The window may go while its button is still delivering the click that closed it.
    ~QuestionWindow()
    {
        if (!m_window) return;
        QWidget* under = m_window->parentWidget();
        m_window->hide();
        m_window->setEnabled(false);
        m_window->deleteLater();
        handKeyboardBack(under);
    }
    QuestionWindow(const QuestionWindow&) = delete;
    QuestionWindow& operator=(const QuestionWindow&) = delete;

    // An empty list keeps the buttons shown.
    void setButtons(const std::vector<std::string>& titles)
    {
        if (titles.empty()) return;
        // The same number of buttons is retitled where they stand (a countdown relabels them
        // every second), so a press on one still ends as a click on it.
        if (m_made.size() == titles.size()) {
            for (std::size_t i = 0; i < titles.size(); ++i) m_made[i]->setText(questionText(titles[i]));
            return;
        }
        for (auto* b : m_made) delete b;
        m_made.clear();
        for (std::size_t i = 0; i < titles.size(); ++i) {
            auto* b = new FilledButton(questionText(titles[i]), m_window);
            b->setObjectName(QStringLiteral("popupWindowButton%1").arg(i));
            b->setGrey(i != 0);
            b->setEmphasized(i == 0);
            // Tab goes between the buttons; a click leaves the keyboard where it was.
            b->setFocusPolicy(Qt::TabFocus);
            QObject::connect(b, &QAbstractButton::clicked, m_window, [this, i] { pressed(int(i)); });
            // Each new button goes in front of those placed before: the first ends last.
            m_buttons->insertWidget(1, b);
            m_made.push_back(b);
        }
        // Tab and the arrows go left to right, as the buttons stand.
        for (std::size_t i = m_made.size(); i > 1; --i) QWidget::setTabOrder(m_made[i - 1], m_made[i - 2]);
    }
    void setText(const std::string& text) { m_text->setText(questionText(text)); }

    void show()
    {
        m_window->adjustSize();
        m_window->resize(std::max(m_window->width(), 460), m_window->height());
        // Centred on the screen's free area.
        if (QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
            const QRect free = screen->availableGeometry();
            m_window->move(free.x() + (free.width() - m_window->width()) / 2,
                           free.y() + (free.height() - m_window->height()) / 2);
        }
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        // The keyboard starts on the default button, as the popups over the window do. The
        // activation is asked again once the window is on the screen, where a window manager
        // may not have made it the active one yet.
        if (!m_made.empty()) m_made[0]->setFocus(Qt::PopupFocusReason);
        QMetaObject::invokeMethod(
            m_window,
            [window = m_window] {
                if (window && !window->isActiveWindow()) window->activateWindow();
            },
            Qt::QueuedConnection);
        // Where the code is on the screen (never the code itself), for the scripts that drive
        // the program on a display: they select it as a user would.
        if (m_code && Util::UserDefaults::getInteger("EnableDebugLogs") != 0) {
            m_window->layout()->activate();
            const QPoint at = m_code->mapToGlobal(QPoint(0, 0));
            logMessage("Popup code place: " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
                           std::to_string(m_code->width()) + "x" + std::to_string(m_code->height()),
                       Util::LogDebug);
        }
    }
    QWidget* widget() const { return m_window; }

private:
    QLabel* label(const char* name, const QFont& font, Theme::Colour colour)
    {
        auto* l = new QLabel(m_window);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(font);
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, qColor(colour));
        l->setPalette(p);
        return l;
    }
    // Return presses the button that has the keyboard (chosen with Tab or the arrows), else
    // the first one.
    void pressDefault()
    {
        for (std::size_t i = 0; i < m_made.size(); ++i)
            if (m_made[i]->hasFocus()) return pressed(int(i));
        if (!m_made.empty()) pressed(0);
    }
    void pressCancel()
    {
        const std::string cancel = Util::localizedString("CancelButton");
        for (std::size_t i = 0; i < m_made.size(); ++i)
            if (Controller::isCancelTitle(m_made[i]->text().toStdString(), cancel)) return pressed(int(i));
    }
    void pressed(int index)
    {
        // A copy: the answer closes this window.
        const auto answer = m_answer;
        answer(index);
    }

    QPointer<QWidget> m_window;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_code = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    std::vector<FilledButton*> m_made;
    std::function<void(int)> m_answer;
};

}  // namespace PopupWindows

struct WindowPopupDisplay::Impl {
    std::function<MainWindow*()> window;
    UiFactory& factory;
    std::unique_ptr<PopupWindows::QuestionWindow> question;
    std::unique_ptr<PopupView> overlay;
    // The main window's popup while the window is away.
    std::weak_ptr<Controller::ModalPopupPresenter> pending;
    std::function<void(int)> pendingAnswer;
    // Which popup the next change or close is for: the one shown last.
    enum class Last { none, question, overlay } last = Last::none;
    std::string overlayTitle;
    bool splashShown = false;

    Impl(std::function<MainWindow*()> w, UiFactory& f) : window(std::move(w)), factory(f) {}

    QWidget* mainWidget() const
    {
        MainWindow* w = window();
        return w ? w->widget() : nullptr;
    }

    void showOverlay(const std::shared_ptr<Controller::ModalPopupPresenter>& popup, std::function<void(int)> answer)
    {
        MainWindow* w = window();
        overlay.reset();
        // Taken before the layer shows: a floating panel that has the keyboard hides under it.
        QWidget* keyboardBefore = QApplication::focusWidget();
        QWidget* layer = w->popupLayer();
        overlay = std::make_unique<PopupView>(layer, popup, [answer = std::move(answer)](int index) {
            logMessage("Popup answered in the main window", Util::LogInfo);
            answer(index);
        }, keyboardBefore);
        last = Last::overlay;
        overlayTitle = popup->title;
        logMessage("Popup shown over the main window: " + popup->title, Util::LogInfo);
        overlay->focusField();
        logButtonPlaces(popup->title);
        logMessageText();
    }

    // What the overlay's message label shows, as it shows it, for the scripts that read the
    // window on a display.
    void logMessageText() const
    {
        if (!overlay || Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
        if (const auto* message = overlay->widget()->findChild<QLabel*>(QStringLiteral("popupMessage")))
            logMessage("Popup text (" + overlayTitle + "): " +
                           message->text().replace(QLatin1Char('\n'), QStringLiteral(" / ")).toStdString(),
                       Util::LogDebug);
    }

    // Where the overlay's buttons are in the window, for the scripts that answer it on a
    // display: when it shows and whenever its buttons change.
    void logButtonPlaces(const std::string& title)
    {
        MainWindow* w = window();
        if (!w || !overlay || Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
        QWidget* top = w->widget();
        for (auto* layout : overlay->widget()->findChildren<QLayout*>()) layout->activate();
        overlay->place();
        std::string places = "Popup buttons (" + title + "):";
        for (auto* button : overlay->widget()->findChildren<FilledButton*>()) {
            if (!button->isVisible()) continue;
            places += placeText(button->objectName().toStdString(), QRect(button->mapTo(top, QPoint(0, 0)), button->size()));
        }
        // The certified device's models menu, and its picture once one shows.
        for (auto* widget : overlay->widget()->findChildren<QWidget*>()) {
            const QString name = widget->objectName();
            if (widget->isVisible() && (name == QLatin1String("popupModelsMenu") || name == QLatin1String("popupDevicePicture")))
                places += placeText(name.toStdString(), QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()));
        }
        logMessage(places, Util::LogDebug);
    }

    // The window came back: the popup kept for it shows now.
    void windowReturned()
    {
        const auto popup = pending.lock();
        pending.reset();
        auto answer = std::exchange(pendingAnswer, nullptr);
        if (popup && answer) showOverlay(popup, std::move(answer));
    }
};

WindowPopupDisplay::WindowPopupDisplay(std::function<MainWindow*()> window, UiFactory& factory)
    : m_impl(std::make_unique<Impl>(std::move(window), factory))
{
}

WindowPopupDisplay::~WindowPopupDisplay() = default;

void WindowPopupDisplay::showModal(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& buttons, std::function<void(int)> answer)
{
    showCodeAlert(title, text, std::string(), buttons, std::move(answer));
}

void WindowPopupDisplay::showCodeAlert(const std::string& title, const std::string& text, const std::string& code,
                                       const std::vector<std::string>& buttons, std::function<void(int)> answer)
{
    auto& d = *m_impl;
    QWidget* above = d.mainWidget();
    d.question = std::make_unique<PopupWindows::QuestionWindow>(above && above->isVisible() ? above : nullptr, title,
                                                                text, code, std::move(answer));
    d.question->setButtons(buttons);
    d.question->show();
    d.last = Impl::Last::question;
    logMessage("Popup: " + title, Util::LogInfo);
}

void WindowPopupDisplay::showPopup(const std::shared_ptr<Controller::ModalPopupPresenter>& popup,
                                   std::function<void(int)> answer)
{
    auto& d = *m_impl;
    MainWindow* w = d.window();
    if (!w) {
        // No main window to show it over (yet): a window of its own.
        PopupDisplay::showPopup(popup, std::move(answer));
        return;
    }
    w->setReturnHandler([impl = m_impl.get()] { impl->windowReturned(); });
    if (!w->onScreen()) {
        // Kept for the window's return, replacing one kept before (as a shown one would be).
        d.overlay.reset();
        w->hidePopupLayer();
        d.pending = popup;
        d.pendingAnswer = std::move(answer);
        d.last = Impl::Last::overlay;
        logMessage("Popup kept until the main window returns", Util::LogInfo);
        return;
    }
    d.showOverlay(popup, std::move(answer));
}

void WindowPopupDisplay::closeModal()
{
    auto& d = *m_impl;
    if (d.last == Impl::Last::question) {
        d.question.reset();
    } else if (d.last == Impl::Last::overlay) {
        d.overlay.reset();
        d.pending.reset();
        d.pendingAnswer = nullptr;
        if (MainWindow* w = d.window()) w->hidePopupLayer();
    }
    // The other one, if any, is the one further changes are for.
    d.last = d.question ? Impl::Last::question : d.overlay ? Impl::Last::overlay : Impl::Last::none;
}

void WindowPopupDisplay::setModalButtons(const std::vector<std::string>& buttons)
{
    auto& d = *m_impl;
    if (d.last == Impl::Last::question && d.question) d.question->setButtons(buttons);
    if (d.last == Impl::Last::overlay && d.overlay) {
        d.overlay->setButtons(buttons);
        d.logButtonPlaces(d.overlayTitle);
    }
}

void WindowPopupDisplay::setModalText(const std::string& text)
{
    auto& d = *m_impl;
    if (d.last == Impl::Last::question && d.question) d.question->setText(text);
    if (d.last == Impl::Last::overlay && d.overlay) d.overlay->setMessage(text);
}

void WindowPopupDisplay::refreshModalCertifiedDevice()
{
    auto& d = *m_impl;
    if (d.last != Impl::Last::overlay || !d.overlay) return;
    d.overlay->refreshCertifiedDevice();
    d.logButtonPlaces(d.overlayTitle);
    d.logMessageText();
}

// The presenter holds the values; the view reads them again.
void WindowPopupDisplay::setModalProgress(std::int64_t, std::int64_t, const std::string&)
{
    auto& d = *m_impl;
    if (d.last == Impl::Last::overlay && d.overlay) d.overlay->updateProgress();
}

void WindowPopupDisplay::showTransientText(const std::string& text)
{
    MainWindow* w = m_impl->window();
    if (!w) return;
    w->setInfoLine(text);
    // What the window's line says, for whoever reads the log instead of the screen.
    if (!text.empty()) logMessage("Window info line: " + text, Util::LogDebug);
}

void WindowPopupDisplay::showSplashProgress(const std::string& title, const std::string& text)
{
    m_impl->factory.showSplash();
    m_impl->factory.extendSplash(true, title, text);
    m_impl->factory.setSplashProgress(-1, std::string());
}

void WindowPopupDisplay::setSplashProgress(std::int64_t total, std::int64_t current, const std::string& step)
{
    const double fraction = total > 0 ? std::clamp(double(current) / double(total), 0.0, 1.0) : -1.0;
    m_impl->factory.setSplashProgress(fraction, step);
}

// The splash itself stays until the program is ready: only its extended form ends.
void WindowPopupDisplay::closeSplash()
{
    m_impl->factory.setSplashProgress(0, std::string());
    m_impl->factory.extendSplash(false, std::string(), std::string());
}

bool WindowPopupDisplay::hasPendingPopup() const
{
    return !m_impl->pending.expired();
}

}  // namespace Corvelane::Ui
