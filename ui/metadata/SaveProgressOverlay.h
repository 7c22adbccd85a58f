// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ring that covers a whole metadata panel while its save runs: the panel dimmed to black
// at 70 %, the ring at the share of the save done, the panel's controls out of reach of the
// mouse until the save ends. The overlay follows the panel's size. Main thread.

#include <QObject>

#include <optional>

class QWidget;

namespace Corvelane::Ui {

class ProgressView;

class SaveProgressOverlay final : public QObject {
public:
    // Made hidden; `panel` owns it.
    explicit SaveProgressOverlay(QWidget* panel);
    // The ring at `progress` (0 to 1) over the panel, or none.
    void show(std::optional<float> progress);
    bool isShown() const;
    ProgressView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_panel;
    ProgressView* m_view;
};

}  // namespace Corvelane::Ui
