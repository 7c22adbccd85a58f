// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The splash from the launch until the program is ready: a small borderless window with the
// program's name and version, centred on the screen. A long start (the library upgraded or
// migrated, its first indexing) grows it into its extended form with a title, an explanation,
// a progress bar and the current step. Its colours are its own, the same in both themes. Main
// thread.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace Corvelane::Ui {

class SplashWindow final : public QWidget {
public:
    SplashWindow();

    // Shows the splash and returns once its first frame is on screen (the window system
    // exposed it), or after a second without that: the start's heavy work that follows on
    // this thread would otherwise keep it unmapped or blank until it is done.
    void showDrawn();

    bool extended() const { return m_extended; }
    // Shows or hides the extended parts, then takes the new size and centres again.
    void setExtended(bool extended);
    void setTitle(const QString& title);
    void setInformativeText(const QString& text);
    // A fraction below 0: a step of unknown length, the bar runs without a value.
    void setProgress(double fraction, const QString& step);

    QProgressBar* progressBar() const { return m_progress; }
    QString versionText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void m_centre();

    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_informative = nullptr;
    QLabel* m_step = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_extended = false;
};

}  // namespace Corvelane::Ui
