// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/EditTarget.h"

#include <QApplication>
#include <QWidget>

namespace Corvelane::Ui {

EditTarget* EditTarget::focused()
{
    return of(QApplication::focusWidget());
}

EditTarget* EditTarget::of(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* target = dynamic_cast<EditTarget*>(at)) return target;
    return nullptr;
}

}  // namespace Corvelane::Ui
