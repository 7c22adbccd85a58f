// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/TrackTablePage.h"

#include "ui/pages/StackItem.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace Corvelane::Testing {

// Stacks a strip and the table's section in one widget that the page scrolls and owns.
void putTableInPage(QScrollArea& page, QWidget* table, QSize size)
{
    // Lets the sections follow the page's width, so resizing the page refits the table.
    page.setWidgetResizable(true);
    auto* sections = new QWidget;
    auto* column = new QVBoxLayout(sections);
    // Without margins or spacing the section starts exactly 100 down: scrolled to 130, the page
    // hides its first 30.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* above = new QWidget;
    above->setFixedHeight(100);
    column->addWidget(above);
    Ui::StackItem::Options alone;
    alone.expanded = true;
    alone.noHeader = true;
    column->addWidget(new Ui::StackItem(alone, table));
    page.setWidget(sections);
    page.resize(size);
    page.show();
}

}  // namespace Corvelane::Testing
