// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The product tour over the main window: everything dimmed but a framed box around the
// controls one step explains, its popover beside them, and the menu of the four chapters. It
// finds the controls by their object names in the window and moves through the steps, opening
// the settings page for the last chapter and leaving it through the history. Main thread.

#include "controller/app/ProductTourSteps.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QAbstractButton;

namespace Corvelane::Ui {

class MainWindowHost;
class PartPictures;
class TourPopoverView;
class TourMenuView;
class TourMenuBullet;
class ViewWithBackground;

class ProductTourLayer final : public QWidget {
public:
    struct Links {
        MainWindowHost* host = nullptr;  // the history and the sidebar; none: steps do nothing
        QWidget* window = nullptr;       // where the framed controls are found
        std::function<bool()> streamingSignedIn = [] { return false; };
        // The tour was left: completed (its last step's next) or closed.
        std::function<void(bool completed)> ended = [](bool) {};
    };
    ProductTourLayer(Links links, QWidget* parent);
    ~ProductTourLayer() override;

    // Shows the tour: from its first step (`reset`) or at the step it was left at.
    void start(bool reset);
    void showStep(int chapter, int minor);
    // A new page is in the content area (its view type): the settings page starts the
    // settings chapter, leaving it resumes the chapter waiting for that.
    void pageInstalled(int viewType);

    // The buttons' and the menu's gestures.
    void next();
    void previous();
    void close();
    void goToChapter(int chapter);

    // The step's button that Return presses: its next, else its close.
    QAbstractButton* defaultButton() const;

    int chapter() const { return m_chapter; }
    int step() const { return m_minor; }
    int previousStep() const { return m_prev; }
    int nextStep() const { return m_next; }
    // Where the last placement put the box and the popover (in this layer's coordinates).
    const Controller::TourPlacement& placement() const { return m_placement; }
    bool boxCleared() const { return m_clear; }
    TourPopoverView* popover() const { return m_popover; }
    QString popoverTitle() const;
    QString popoverText() const;
    // The popover's and the menu's parts as copied at the last step (tests).
    const PartPictures& partPictures() const;
    // Run after each placement (tests and the places line wait for it).
    std::function<void()> onPlaced = [] {};

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Parts;
    void m_place(std::optional<QRect> target, int arrow, bool shown);
    void m_repaintOwnChanges(const std::function<void()>& change);
    bool m_refreshPictures();
    void m_layOutPopover();
    void m_setMenuButtons();
    void m_openSettings();
    void m_leaveSettings();
    void m_end(bool closed);
    std::optional<QRect> m_targetRect(const std::vector<std::string>& names) const;
    std::optional<QRect> m_sectionRect(const std::string& section);
    void m_selectSettingsTab(int index);
    void m_logPlaces();

    Links m_links;
    std::unique_ptr<Parts> m_parts;
    TourPopoverView* m_popover = nullptr;
    int m_chapter = 0;
    int m_minor = 0;
    int m_prev = -1;
    int m_next = -1;
    bool m_pendingStepBack = false;
    int m_pendingStep = 0;
    bool m_pendingToStepEnd = false;
    bool m_restoringSettings = false;
    bool m_clear = false;
    Controller::TourPlacement m_placement;
    std::uint64_t m_placing = 0;  // the latest placement asked; older deferred ones give way
    // The window under the layer as last drawn, plain and dimmed, so that a step repaints
    // from them instead of drawing the window again; where it changed since, to draw again.
    QImage m_under;
    QImage m_dimmed;
    QRegion m_stale;
    bool m_fromPictures = false;  // while the layer's own changes are drawn
};

}  // namespace Corvelane::Ui
