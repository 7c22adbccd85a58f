// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small editable list of artists in the metadata panels: one row per artist and an empty
// last row to add one. A name is edited in place with suggestions from the library; emptying a
// row or its Delete action removes it; rows are never reordered. The list keeps only the copy
// it shows: every change goes to its owner, which sends the new list back. Main thread.

#include "presenters/metadata/MetadataSuggestions.h"
#include "presenters/metadata/TrackMetadataPresenter.h"
#include "ui/kit/View.h"

#include <functional>
#include <vector>

class QVBoxLayout;

namespace Corvelane::Ui {

class SuggestionField;

class ArtistsListView final : public QWidget, public ThemeFollower {
public:
    struct Delegate {
        // The new-artist row was committed (also with an empty name, which owners ignore).
        std::function<void(const Controller::ArtistIdCard& card)> addArtist;
        // An artist's row was committed with a name or a picked suggestion.
        std::function<void(std::size_t index, const Controller::ArtistIdCard& card)> changeArtistAt;
        // A row was emptied or deleted; it has already left the list shown.
        std::function<void(std::size_t index)> deleteAt;
        std::function<std::vector<Controller::Editor::SuggestionItem>(const std::string& typed)> suggestionsFor;
    };

    explicit ArtistsListView(Delegate delegate, QWidget* parent = nullptr);

    void setArtists(const std::vector<Controller::ArtistIdCard>& artists);
    const std::vector<Controller::ArtistIdCard>& artists() const { return m_artists; }
    void setEditable(bool editable);
    // Row `index` (the new-artist row at the end); null past it.
    SuggestionField* row(std::size_t index) const;
    std::size_t rowCount() const { return m_rows.size(); }
    // Removes an artist's row, as its Delete action does.
    void deleteRow(std::size_t index);
    // Closes the suggestions of every row.
    void cancelSuggestions();
    void reloadTheme() override;

private:
    void m_rebuild();
    void m_committed(SuggestionField* field);
    void m_style(SuggestionField* field) const;

    Delegate m_delegate;
    std::vector<Controller::ArtistIdCard> m_artists;
    std::vector<SuggestionField*> m_rows;
    QVBoxLayout* m_column;
    bool m_editable = true;
};

}  // namespace Corvelane::Ui
