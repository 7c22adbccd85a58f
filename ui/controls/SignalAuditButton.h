// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The button that starts the audio-quality analysis: its title followed by the feature's logo
// on a background with slightly rounded corners, 28 points high (34 with the large font). It
// stays a push button for whoever clicks it. Main thread.

#include <QPushButton>

namespace Corvelane::Ui {

class SignalAuditButton final : public QPushButton {
public:
    explicit SignalAuditButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Corvelane::Ui
