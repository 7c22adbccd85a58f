// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The onboarding over the main window: a dimmed layer that follows the window's size, holding
// the page panel (welcome, the folders to watch, the streaming services, the tour offer and its
// closing pages) and the product tour. Always in the dark colours. The pages' flow is the table
// beside the onboarding presenter; this view keeps the page shown and applies the table's
// answers. Main thread.

#include "controller/app/OnboardingPages.h"
#include "ui/kit/UiFactory.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QAbstractButton;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace Corvelane::Controller {
class AppController;
class OnboardingView;
}  // namespace Corvelane::Controller

namespace Corvelane::Ui {

class Alert;
class OpenPanel;
class MainWindowHost;
class ProductTourLayer;

struct OnboardingLinks {
    // The controller the pages act through; null: every action does nothing.
    std::function<Controller::AppController*()> app = [] { return nullptr; };
    // The history and the sidebar, for the tour.
    MainWindowHost* host = nullptr;
    // Empty: the real alert and folder chooser, modal over the window.
    std::function<std::unique_ptr<Alert>()> alert;
    std::function<std::unique_ptr<OpenPanel>()> openPanel;
};

class OnboardingOverlay final : public QWidget {
public:
    OnboardingOverlay(QWidget* window, OnboardingStart start, OnboardingLinks links);
    ~OnboardingOverlay() override;

    // The presenter's requests.
    void updateFolderButtons();
    void buildStreamingItems();

    // A gesture of the pages (the buttons run these).
    void press(Controller::OnboardingEvent event);
    // The content area installed a page of `viewType`: the tour follows.
    void pageInstalled(int viewType);
    // The tour was left, `completed` or not: its closing pages show.
    void tourEnded(bool completed);

    const Controller::OnboardingState& state() const { return m_state; }
    double tint() const { return m_tint; }
    ProductTourLayer* tour() const { return m_tour; }
    QWidget* panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Return presses the button that has the keyboard, else the page's default; Escape skips.
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts;
    void m_build();
    void m_apply(const Controller::OnboardingOutcome& outcome);
    void m_showPage(int number);
    void m_openTour(bool resume);
    // Ends the onboarding; `declined`: the user passed the tour by where it said it can be
    // started later, and no later start offers it.
    void m_finish(bool completed, bool declined);
    void m_fillFolders();
    void m_fillStreaming();
    // A streaming service or Last.fm has the settings it needs on this computer. Any thread.
    static bool m_anyStreamingUsable();
    void m_addFolders();
    void m_removeFolder(int row, QAbstractButton* button);
    void m_syncFolder(int row);
    // The keyboard on `from` or on the folder table goes to the table's mark on `row`.
    void m_keyboardToRow(int row, const QWidget* from);
    void m_layOut();
    void m_logPlaces();
    // The button Return presses on the page (or the tour step) shown; null for none.
    QAbstractButton* m_defaultButton() const;
    void m_focusDefault();
    std::unique_ptr<Alert> m_alert() const;

    OnboardingLinks m_links;
    std::unique_ptr<Parts> m_parts;
    QWidget* m_panel = nullptr;
    ProductTourLayer* m_tour = nullptr;
    Controller::OnboardingState m_state;
    double m_tint = 0.8;
    bool m_needReload = false;
};

// The overlay as the presenter's view: closing it takes the widget away.
std::shared_ptr<Controller::OnboardingView> makeOnboardingView(QWidget* window, OnboardingStart start,
                                                               OnboardingLinks links,
                                                               QPointer<OnboardingOverlay>* made = nullptr);

}  // namespace Corvelane::Ui
