// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window, window controller and view controller of the interface, built in code: a view
// controller makes its view once, on first use, and hears the lifecycle calls in order
// (viewDidLoad, then viewWillAppear / viewDidAppear each time the window shows it, and
// viewWillDisappear when it goes); its children hear the same calls after it.

#include <memory>
#include <vector>

class QWidget;

namespace Corvelane::Ui {

class ViewController {
public:
    virtual ~ViewController();
    // The view, made (and viewDidLoad run) on the first call.
    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void addChild(std::unique_ptr<ViewController> child);
    const std::vector<std::unique_ptr<ViewController>>& children() const { return m_children; }

    void appear();
    void disappear();

protected:
    virtual QWidget* makeView() = 0;
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}

private:
    QWidget* m_view = nullptr;
    std::vector<std::unique_ptr<ViewController>> m_children;
};

}  // namespace Corvelane::Ui
