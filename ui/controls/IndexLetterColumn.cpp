// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/IndexLetterColumn.h"

#include "controller/lists/ListModel.h"
#include "foundation/log/Log.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/IndexLetterButton.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/ThemeAdapters.h"

#include <QFontMetrics>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// Turns a list's index letters into a stack of child buttons and reports clicks on them through
// onLetter. rebuild() compares the height and letters with those of the last build, and only on a
// difference replaces the buttons and resizes, shows or hides the column. logPlaces() reads the
// positions back from the same children, so it reflects the latest rebuild.
constexpr int kLetterPadding = 9;

QFont letterFont()
{
    return faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 13.5 : 10);
}

}  // namespace

IndexLetterColumn::IndexLetterColumn(QString buttonName, std::string logTitle, int padding, QWidget* parent)
    : QWidget(parent), m_buttonName(std::move(buttonName)), m_logTitle(std::move(logTitle)), m_padding(padding)
{
    // Stays hidden until rebuild() finds letters to show.
    hide();
}

int IndexLetterColumn::lineHeight()
{
    const QFontMetrics metrics(letterFont());
    return metrics.ascent() + metrics.descent() + kLetterPadding;
}

void IndexLetterColumn::rebuild(const Controller::ListModel* list, int shownHeight)
{
    std::vector<std::pair<std::string, std::int64_t>> letters;
    if (list)
        for (const auto& letter : list->indexLetters) letters.emplace_back(letter.letter, letter.index);
    // m_height starts at -1, so a first call with a real height gets past this even when the list
    // has no letters.
    if (shownHeight == m_height && letters == m_letters) return;
    m_height = shownHeight;
    m_letters = std::move(letters);
    // Deleted at once, not later, so that findChildren() in logPlaces() cannot meet old buttons
    // among the new.
    for (auto* old : findChildren<IndexLetterButton*>(Qt::FindDirectChildrenOnly)) delete old;
    const QFont font = letterFont();
    const QFontMetrics metrics(font);
    const int step = lineHeight();
    const auto fits = Controller::ListModel::indexLetterCountForHeight(shownHeight, step);
    const auto shown = list ? list->indexLettersForHeight(fits) : std::vector<Controller::IndexLetter>{};
    m_shown = shown.size();
    if (shown.empty()) {
        hide();
        return;
    }
    int widest = 0;
    for (const auto& letter : shown)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(letter.letter)));
    // All buttons get the width of the widest letter: with 8 for that and a padding of 6, each is
    // 14 wide.
    const int width = widest + m_padding;
    int y = 0;
    for (const auto& letter : shown) {
        auto* button = new IndexLetterButton(QString::fromStdString(letter.letter), this);
        button->setObjectName(m_buttonName);
        button->setFont(font);
        button->setGeometry(0, y, width, step);
        // Clamped before the cast, since -1 would become a huge unsigned index.
        const auto first = static_cast<std::size_t>(std::max<std::int64_t>(0, letter.index));
        button->action = [this, first](Button&) {
            if (onLetter) onLetter(first);
        };
        // Needed when the column is already visible: Qt does not show children added to a visible
        // parent by itself.
        button->show();
        y += step;
    }
    resize(width, y);
    show();
}

void IndexLetterColumn::logPlaces()
{
    if (!placesLogged() || isHidden() || !window()) return;
    std::string line = m_logTitle;
    for (auto* button : findChildren<IndexLetterButton*>(Qt::FindDirectChildrenOnly))
        line += placeText(button->text().toStdString(), QRect(button->mapTo(window(), QPoint(0, 0)), button->size()));
    // Compared with the last line built, so calling this repeatedly writes nothing while the
    // letters stay put.
    if (line != m_logged) logMessage(line, Util::LogDebug);
    m_logged = line;
}

}  // namespace Corvelane::Ui
