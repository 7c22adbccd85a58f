#pragma once
// The small modal window of the general settings that shows a title and a block of text (the
// acknowledgements, the debug information): its users set the window title and the title line,
// fill the text and run it; the close button and closing the window both end the run. The fonts
// follow the large-font switch, the colours the theme. Main thread.

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace Corvelane::Ui {

class PushButton;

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

private:
    void applyFonts();

    QLabel* m_titleLabel;
    QPlainTextEdit* m_textView;
    PushButton* m_closeButton;
};

}  // namespace Corvelane::Ui
