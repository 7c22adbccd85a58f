// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The completions the metadata editor offers while the user types into a field: values and
// artists and albums of the local library that start with the typed text.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller::Editor {

struct SuggestionItem {
    // The artist's or the album's id; 0 for a plain value.
    std::int64_t id = 0;
    std::string name;
    // An artist's sort name, an album's artists; empty for a plain value.
    std::string string2;
    // An album's front cover as stored; empty otherwise.
    std::vector<std::uint8_t> imageData;
};

class MetadataEditorPresenter {
public:
    // Field kinds: 0 grouping, 1 genre, 2 instrument, 3 style, 4 period (distinct values of
    // the library's tracks, case folded); 5 composers first, 6 to 8 performers first, 9
    // ensembles first (artists); 10 albums with their covers. The database outlives it.
    explicit MetadataEditorPresenter(Data::LibraryDatabase& database) : m_database(database) {}

    // At most 50 suggestions for `kind` starting with `typed` (ASCII case ignored; "%" and
    // "_" are plain characters), in the kind's order; none for another kind. Library items
    // only. Main thread; waits for the database thread.
    void suggestionsFor(std::uint32_t kind, const std::string& typed, std::vector<SuggestionItem>& suggestions) const;

private:
    Data::LibraryDatabase& m_database;
};

}  // namespace Corvelane::Controller::Editor
