// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mini player: a small window with rounded corners and no frame of the window manager's,
// moved by its background, holding one page (normal or technical) below a band of 45 points
// (a page taller than the screen allows scrolls without a visible scroller)
// with the page switch, the full-screen button, the help button (shown with the technical
// page only; its popup opens beside this window and closes with it) and the close button,
// which returns to the main window as the window manager's close does. Main thread.

#include "ui/kit/View.h"

#include <functional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Corvelane::Ui {

class HelpButton;
class IconButton;

class MiniPlayerWindow final : public View {
public:
    MiniPlayerWindow();
    ~MiniPlayerWindow() override;

    // Replaces the page shown (the old one is deleted); the window takes `page`.
    void setPage(QWidget* page);
    QWidget* page() const { return m_page; }
    // The view the page sits in: it scrolls the page where the screen is too short for it.
    QScrollArea* pageScroller() const;
    IconButton* techSideButton() const { return m_techSide; }
    IconButton* maximizeButton() const { return m_maximize; }
    QPushButton* closeButton() const { return m_close; }
    HelpButton* helpButton() const { return m_help; }
    // Hiding the help button closes its popup.
    void setHelpButtonHidden(bool hidden);
    // The controls of the band, as the window's debug line lists them.
    std::vector<QWidget*> namedControls() const;

    // The gestures: the page switch's new state, the full-screen button, back to the main window.
    std::function<void(bool technical)> switchPage = [](bool) {};
    std::function<void()> toggleFullscreen = [] {};
    std::function<void()> switchToMainWindow = [] {};

    void reloadTheme() override;

protected:
    void drawView(QPainter& painter) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void m_returnToMainWindow();

    IconButton* m_techSide = nullptr;
    IconButton* m_maximize = nullptr;
    HelpButton* m_help = nullptr;
    QPushButton* m_close = nullptr;
    QWidget* m_page = nullptr;
    QScrollArea* m_scroller = nullptr;
    QVBoxLayout* m_column = nullptr;
};

}  // namespace Corvelane::Ui
