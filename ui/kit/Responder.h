// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The responder chain: from a widget up through its parents to the first that handles an
// interface (a menu command, a key the widget itself leaves alone). Main thread.

#include <QWidget>

namespace Corvelane::Ui {

template <class Handler>
Handler* firstResponder(QWidget* from)
{
    for (QWidget* w = from; w; w = w->parentWidget())
        if (auto* handler = dynamic_cast<Handler*>(w)) return handler;
    return nullptr;
}

}  // namespace Corvelane::Ui
