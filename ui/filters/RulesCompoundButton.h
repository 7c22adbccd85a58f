// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One of the three buttons that choose how a smart playlist's rules combine: a rounded border
// in the colour its state gives (presenters/filters/RulesPanelRules.h) around the AND, OR or NOT
// figure (type 0, 1, 2; any other type keeps the border alone). On while its way is chosen. Its
// text is what a reader hears; nothing of it is painted. Main thread.

#include "ui/kit/Button.h"

namespace Corvelane::Ui {

class RulesCompoundButton final : public Button {
public:
    RulesCompoundButton(int compoundType, QWidget* parent = nullptr);
    int compoundType() const { return m_type; }
    QSizeF intrinsicSize() const override { return {24, 24}; }

protected:
    void drawButton(QPainter& painter) override;

private:
    int m_type;
};

}  // namespace Corvelane::Ui
