// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The floating panel of the detailed audio settings: one stage's options at a time, under the
// stage's upper-cased title in the panel's header band, in a frameless tool window kept above
// the main window and moved by dragging its background. A reader meets it as a dialog named by
// that title, as it meets a popup. Main thread.

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QAbstractButton;

namespace Corvelane::Ui {

class HelpButton;
class SettingsPopupView;

class AudioOptionsPanel final : public QWidget {
public:
    // The content's margins inside the panel: below the title, then around it.
    static constexpr int kTopMargin = 34;
    static constexpr int kMargin = 9;

    // `home` takes back an options view the panel no longer shows.
    explicit AudioOptionsPanel(QWidget* home);

    // Called once the panel shows a new content and has its place.
    std::function<void()> onShown = [] {};
    // Called once the panel has closed and given its content back.
    std::function<void()> onClosed = [] {};

    // Shows `content` under `title`, centred on `anchor`'s window, with the help of
    // `helpResource` (no help button when it is empty). The content already shown leaves the
    // panel where it is (the user may have moved it).
    void showContent(QWidget* content, const QString& title, const std::string& helpResource, bool largeFont,
                     QWidget* anchor);
    // Hides the panel and gives its content back; a later gear opens any view again.
    void closePanel();
    QWidget* content() const { return m_content; }
    // The panel's drawn background and header band, its title and its close button.
    SettingsPopupView* view() const { return m_view; }
    QLabel* title() const { return m_title; }
    QAbstractButton* closeButton() const { return m_close; }
    HelpButton* helpButton() const { return m_help; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void m_giveBack();

    QPointer<QWidget> m_home;
    QPointer<QWidget> m_content;
    SettingsPopupView* m_view = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_close = nullptr;
    HelpButton* m_help = nullptr;
    QPoint m_grab;
};

// Where a panel of `size` goes centred on a window at `frame`.
QPoint centredPanelPlace(const QRect& frame, const QSize& size);

}  // namespace Corvelane::Ui
