// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/LocalText.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Ui {

QString localText(const char* key)
{
    // fromStdString decodes UTF-8, so the table's text has to be in it.
    return QString::fromStdString(Util::localizedString(key));
}

QString inAppHelpText(const char* key)
{
    // True picks the help table.
    return QString::fromStdString(Util::localizedString(key, true));
}

}  // namespace Corvelane::Ui
