// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The localisation tables' texts as the toolkit's strings: the main table's, and the help
// table's that tooltips and readers' descriptions use. Main thread.

#include <QString>

namespace Corvelane::Ui {

QString localText(const char* key);
QString inAppHelpText(const char* key);

}  // namespace Corvelane::Ui
