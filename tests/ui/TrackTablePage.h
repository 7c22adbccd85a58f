// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page as the window makes one around an expanded track table: a 100-point strip above it
// (as a page header would be) and the table in a section of its own, the page scrolling both.
// Main thread.

class QScrollArea;
class QSize;
class QWidget;

namespace Corvelane::Testing {

void putTableInPage(QScrollArea& page, QWidget* table, QSize size);

}  // namespace Corvelane::Testing
