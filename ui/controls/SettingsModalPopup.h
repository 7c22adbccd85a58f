// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small modal window of the general settings that shows a title and a block of text (the
// acknowledgements, the debug information): its users set the window title and the title line,
// fill the text and run it; the close button and closing the window both end the run. The fonts
// follow the large-font switch, the colours the theme. Main thread.

#include <QDialog>
#include <QRect>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace Corvelane::Ui {

class PushButton;

// The window's frame over a window at `parent`: the middle half of it.
QRect settingsModalPopupFrame(const QRect& parent);

class SettingsModalPopup final : public QDialog {
public:
    explicit SettingsModalPopup(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_titleLabel; }
    QPlainTextEdit* textView() const { return m_textView; }
    PushButton* closeButton() const { return m_closeButton; }
    void setTitle(const QString& title);
    void setText(const QString& text);
    // Shows the window and returns once it is closed.
    void runModal();
    // Run once, when the window has first been painted (it is on the screen by then).
    std::function<void()> onShown;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFonts();
    bool m_painted = false;

    QLabel* m_titleLabel;
    QPlainTextEdit* m_textView;
    PushButton* m_closeButton;
};

}  // namespace Corvelane::Ui
