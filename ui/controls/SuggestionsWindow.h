// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window of the search field's suggestions: borderless, over everything, and never given the
// keyboard, so typing goes on in the field while it shows. It belongs to the field it serves (its
// parent element), and its content is a view in the panel header colour. Screen readers find
// it, and the rows it lists, under that field rather than as a window of its own. Main thread.

#include "ui/kit/View.h"

namespace Corvelane::Ui {

class SuggestionsContentView final : public View {
public:
    explicit SuggestionsContentView(QWidget* parent = nullptr) : View(parent) {}

protected:
    void drawView(QPainter& painter) override;
};

class SuggestionsWindow final : public QWidget {
public:
    // Owned by `field`, whose suggestions it shows.
    explicit SuggestionsWindow(QWidget* field);
    ~SuggestionsWindow() override;
    SuggestionsWindow(const SuggestionsWindow&) = delete;
    SuggestionsWindow& operator=(const SuggestionsWindow&) = delete;
    QWidget* parentElement() const { return parentWidget(); }
    SuggestionsContentView* content() const { return m_content; }

private:
    SuggestionsContentView* m_content;
};

}  // namespace Corvelane::Ui
