// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text field of the metadata editors that completes what the user types from the library:
// while the user types, the matching values show in the suggestions window under the field
// (which never takes the keyboard), the first one completes the text in place with the
// completed tail selected, so that typing goes on narrowing the list. Each row is a
// highlighting view holding the row's labels (and cover); up and down, or the pointer, move the
// highlight, Escape closes an open list or opens it for the text, and a deletion offers
// nothing until the next key. What to suggest is the owner's: without a source the field is
// a plain one. Main thread.

#include "presenters/metadata/MetadataSuggestions.h"
#include "presenters/search/SearchViewRules.h"

#include <QLineEdit>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace Corvelane::Ui {

class SuggestionsWindow;

// Where the completed tail of `text` begins and how long it is, in UTF-16 units: from the
// start of the selection before the text was replaced (`rememberedStart`, clamped to the
// text, and moved off the second half of a surrogate pair) to the end of the text.
struct CompletionSelection {
    int start = 0;
    int length = 0;
};
CompletionSelection completionSelection(const QString& text, int rememberedStart);

class SuggestionField : public QLineEdit {
public:
    using Source = std::function<std::vector<Controller::Editor::SuggestionItem>(const std::string& typed)>;

    explicit SuggestionField(QWidget* parent = nullptr);
    ~SuggestionField() override;

    void setSuggestionSource(Source source) { m_source = std::move(source); }
    // Album suggestions show their cover and a second line.
    void setDetailedSuggestions(bool detailed) { m_detailed = detailed; }
    // The suggestion last written into the field; none once the user edits freely.
    const std::optional<Controller::Editor::SuggestionItem>& selectedSuggestion() const { return m_selected; }
    bool suggestionsShown() const;
    void cancelSuggestions();
    // The rows the window shows, for whoever looks at it.
    QListWidget* suggestionList() const { return m_list; }

    // The user committed the field (Return, or the field left with a changed text); the
    // owner reads the text and the selected suggestion.
    std::function<void()> committed;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void m_textEdited();
    void m_updateSuggestions();
    void m_takeHighlighted();
    void m_showHighlight();
    void m_logRows() const;
    void m_writeCompletion(const QString& text);
    void m_showWindow();

    Source m_source;
    bool m_detailed = false;
    bool m_skipNextSuggestion = false;
    std::optional<Controller::Editor::SuggestionItem> m_selected;
    std::vector<Controller::Editor::SuggestionItem> m_items;
    Controller::SuggestionSelection m_highlight;
    SuggestionsWindow* m_window = nullptr;
    QListWidget* m_list = nullptr;
};

}  // namespace Corvelane::Ui
