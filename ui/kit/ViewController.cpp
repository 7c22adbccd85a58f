// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/ViewController.h"

#include <QWidget>

namespace Corvelane::Ui {

// Builds a controller's view on demand and passes appear and disappear down through the owned
// children.
ViewController::~ViewController() = default;

QWidget* ViewController::view()
{
    if (!m_view) {
        // Stored before viewDidLoad runs, so a view() call inside that hook does not build a
        // second one.
        m_view = makeView();
        viewDidLoad();
    }
    return m_view;
}

void ViewController::addChild(std::unique_ptr<ViewController> child)
{
    m_children.push_back(std::move(child));
}

void ViewController::appear()
{
    view();
    viewWillAppear();
    // Children finish appearing before this controller's own viewDidAppear.
    for (auto& child : m_children) child->appear();
    viewDidAppear();
}

void ViewController::disappear()
{
    viewWillDisappear();
    for (auto& child : m_children) child->disappear();
}

}  // namespace Corvelane::Ui
