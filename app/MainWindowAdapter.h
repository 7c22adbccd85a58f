#pragma once
// The main window's view of the running program: the window asks this for the history, the
// pages, the search and the transport, and this asks the application controller, found again
// at each call (nothing happens while it is missing).

#include "ui/main/MainWindowHost.h"

#include <functional>
#include <memory>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::App {

class MainWindowAdapter final : public Ui::MainWindowHost {
public:
    MainWindowAdapter(std::function<std::shared_ptr<Controller::AppController>()> controller,
                      std::function<void()> quit);

    int currentViewType() const override;
    bool backEnabled() const override;
    bool forwardEnabled() const override;
    void navigateBack() override;
    void navigateForward() override;
    void openPage(int viewType) override;
    void showSearchResults(const std::string& text) override;
    std::vector<std::string> searchHistory() const override;
    int transportBits() const override;
    int playState() const override;
    void playPause() override;
    void previousTrack() override;
    void nextTrack() override;
    void stop() override;
    std::shared_ptr<Ui::TransportActions> transportActions() override;
    Data::PreferenceRect miniPlayerWindowFrame() const override;
    void setMiniPlayerWindowFrame(const Data::PreferenceRect& frame) override;
    void zoom(double fraction, bool live) override;
    double sourcesPanelWidth() const override;
    void setSourcesPanelWidth(double width) override;
    void quit() override;

private:
    std::function<std::shared_ptr<Controller::AppController>()> m_controller;
    std::function<void()> m_quit;
};

}  // namespace Corvelane::App
