// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame of a side panel whose content another view supplies: a header (the title, the
// panel's own buttons, a help button, the dock buttons of a panel that docks, the close
// button) over a content area that holds the one widget it is given. The frame owns that
// widget; the side-panel host moves the frame between the split view, a panel window and
// nowhere. Main thread.

#include <QFrame>
#include <QPointer>

#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace Corvelane::Ui {

class ArtworkButton;
enum class ArtworkKind;
class HelpButton;

class SidePanelFrame final : public QFrame {
public:
    struct Setup {
        // Object name of the frame; the buttons' names start with it.
        std::string name;
        // Localised key of the title.
        std::string titleKey;
        // The help table's key of the help button's text; empty: no help button.
        std::string helpKey;
        // Whether the panel docks into the split view (two dock buttons in the header).
        bool dockable = false;
    };
    explicit SidePanelFrame(Setup setup, QWidget* parent = nullptr);
    ~SidePanelFrame() override;

    // Puts `content` in the content area in place of the one before (which is deleted on a
    // later turn of the event loop: it may be in the middle of one of its own signals). The
    // frame owns it from now on; null empties the area.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // A button of the panel's own, put in the header before the help button.
    void addHeaderButton(QAbstractButton* button);
    // 0 hidden, 1 floating, 2 docked left, 3 docked right: the dock buttons show it.
    void setPanelDocking(int docking);
    int panelDocking() const { return m_docking; }

    // A dock button asks for a placement (2, 3, or 1 from the side it is docked on).
    std::function<void(int placement)> dockRequested;
    std::function<void()> closeRequested;
    // The main window, beside which the help popup opens.
    std::function<QWidget*()> mainWindow;

private:
    QString m_childName(const char* part) const;
    ArtworkButton* m_button(const char* part, ArtworkKind kind, const QString& label);

    std::string m_name;
    QHBoxLayout* m_header = nullptr;
    QLabel* m_title = nullptr;
    HelpButton* m_help = nullptr;
    ArtworkButton* m_dockLeft = nullptr;
    ArtworkButton* m_dockRight = nullptr;
    QVBoxLayout* m_area = nullptr;
    QPointer<QWidget> m_content;
    int m_docking = 0;
};

}  // namespace Corvelane::Ui
