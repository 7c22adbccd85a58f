// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata panel while nothing that could be edited is selected: a header strip with the
// close button above one line of text. Main thread.

#include "ui/kit/View.h"

#include <functional>

class QLabel;

namespace Corvelane::Ui {

class BackgroundView;
class IconButton;

class NoSelectionView final : public QWidget, public ThemeFollower {
public:
    explicit NoSelectionView(QWidget* parent = nullptr);
    // The close button: the panel closes once unsaved edits are settled. None: it does nothing.
    std::function<void()> closeRequested;
    void reloadTheme() override;

private:
    BackgroundView* m_header;
    BackgroundView* m_body;
    IconButton* m_close;
    QLabel* m_message;
};

}  // namespace Corvelane::Ui
