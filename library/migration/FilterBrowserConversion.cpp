// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/FilterBrowserConversion.h"

#include "library/db/LibraryDatabase.h"
#include "library/migration/KeyedArchive.h"
#include "library/playlists/PlaylistRows.h"
#include "library/predicates/ArchivedPredicate.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace Corvelane::Data {

namespace {

using FilterPlistKind = PlistValue::Kind;

// Turns archived filter-browser columns of two older layouts into criteria of the current one. For
// the object-store layout, the archive is decoded, predicates are paired with titles by position,
// and each pair is unpicked down to a key path and a constant array; a fixed table then says which
// criteria number the key path has and whether its values stay text or become database ids. The V3
// layout already holds numbers and selections, so it is renumbered and written out as text without
// the database. Both paths share the same value-to-text rule, and an entry that does not fit is
// skipped while its neighbours go on.
std::string_view filterArchivedClass(const PlistValue& object)
{
    // The keyed-archive decoder stores this member in the objects it keeps by class. A plain
    // dictionary without it gives an empty name, which matches none of the class names tested
    // below. The view points into `object`, so it must not outlive it.
    const PlistValue* name = object.member("$classname");
    return name && name->is(FilterPlistKind::string) ? std::string_view(name->bytes) : std::string_view();
}

// How the values of an older column become the selection of the current one.
enum class FilterValueForm { texts, artistIds, albumIds, ratings };

// Ties a key path found in an archived predicate to the column it stands for now and to the
// treatment its values need.
struct FilterKeyPathRow {
    std::string_view keyPath;
    FilterBrowserCriteria criteria;
    FilterValueForm form;
};

// Finds the row by exact, case-sensitive comparison. The table is static, so the returned pointer
// stays valid after the call; nullptr means the key path has no column here, and the caller drops
// the column.
const FilterKeyPathRow* filterKeyPathRow(std::string_view keyPath)
{
    using C = FilterBrowserCriteria;
    using F = FilterValueForm;
    // The array size is part of the type: a row added without raising it does not compile, while a
    // size raised too far leaves empty rows that would match an empty key path.
    static constexpr std::array<FilterKeyPathRow, 18> rows = {{
        {"artistsNames", C::artists, F::artistIds},
        {"grouping", C::groupings, F::texts},
        {"album.title", C::albums, F::albumIds},
        {"album.albumArtistsNames", C::albumArtists, F::artistIds},
        {"composer.name", C::composers, F::artistIds},
        {"genre.name", C::genres, F::texts},
        {"conductor.name", C::conductors, F::artistIds},
        {"ensemble.name", C::ensembles, F::artistIds},
        {"soloistsNames", C::soloists, F::artistIds},
        {"period", C::periods, F::texts},
        {"style", C::styles, F::texts},
        {"instrument", C::instruments, F::texts},
        {"rating", C::ratings, F::ratings},
        {"album.rating", C::albumRatings, F::ratings},
        {"fileType", C::fileTypes, F::texts},
        {"sampleRate", C::sampleRates, F::texts},
        {"bitdepth", C::bitdepths, F::texts},
        {"audioChannels", C::channels, F::texts},
    }};
    for (const auto& row : rows)
        if (row.keyPath == keyPath) return &row;
    return nullptr;
}

// The text of an archived string or number, as the older edition showed it; nothing for
// any other value.
std::optional<std::string> filterValueText(const PlistValue& value)
{
    switch (value.kind) {
    case FilterPlistKind::string: return value.bytes;
    case FilterPlistKind::integer: return std::to_string(value.integer);
    case FilterPlistKind::boolean: return std::string(value.boolean ? "1" : "0");
    case FilterPlistKind::real: {
        // Infinity and NaN have no usable text, so they are left out of the selection rather than
        // stored as "inf" or "nan".
        if (!std::isfinite(value.real)) return std::nullopt;
        char text[64];
        // Writes the shortest text that reads back as the same double, regardless of locale: 4.0
        // becomes "4" and 0.5 becomes "0.5". A whole number archived as a real thus usually
        // matches the text of the same number archived as an integer. 64 characters are more than
        // that form needs.
        const auto [end, error] = std::to_chars(text, text + sizeof text, value.real);
        if (error != std::errc()) return std::nullopt;
        return std::string(text, end);
    }
    default: return std::nullopt;
    }
}

// Booleans count as numbers here, so a flag or a criteria number passes in whichever of the three
// kinds it was archived.
bool isFilterNumber(const PlistValue& value)
{
    return value.is(FilterPlistKind::integer) || value.is(FilterPlistKind::real) || value.is(FilterPlistKind::boolean);
}

// The integer value of an archived number; nothing for a real outside the 64-bit range.
std::optional<std::int64_t> filterNumberInteger(const PlistValue& value)
{
    if (value.is(FilterPlistKind::boolean)) return value.boolean ? 1 : 0;
    if (value.is(FilterPlistKind::integer)) return value.integer;
    // The bounds lie a little inside the 64-bit limits of about ±9.223e18. Converting a real
    // beyond those limits is undefined, so the test has to come before the cast, which then drops
    // the fraction: 3.7 gives 3.
    if (!std::isfinite(value.real) || value.real < -9.2e18 || value.real > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(value.real);
}

// The ids of the rows whose `column` equals each value, in the values' order; a value
// without a row adds nothing.
std::vector<std::optional<std::string>> filterLookupIds(LibraryDatabase& database, const char* sql,
                                                        const std::vector<PlistValue>& values)
{
    // The lambda captures `values` and `sql` by reference, which holds because runSync returns
    // only once it has run. One prepared statement serves the whole list.
    return database.runSync([&] {
        std::vector<std::optional<std::string>> ids;
        auto find = Platform::SqliteStatement::tryPrepare(database.connection(), sql);
        // A statement that cannot be prepared gives an empty list, not a failure: the column
        // survives with nothing selected.
        if (!find) return ids;
        for (const PlistValue& value : values) {
            const auto text = filterValueText(value);
            if (!text) continue;
            // The statement still stands on the previous value's result, and SQLite refuses a new
            // binding until it is reset.
            find->reset();
            find->bindText(1, *text);
            // One step per value, so a name matching several rows contributes a single id. No
            // match and a failed step both add nothing, which means the result can be shorter than
            // `values` and must not be paired with it by position.
            if (find->stepResult() == Platform::SqliteCode::Row) ids.emplace_back(std::to_string(find->columnInt64(0)));
        }
        return ids;
    });
}

}  // namespace

std::optional<FilterBrowserCriterion> convertLegacyFilterBrowserColumn(const PlistValue& predicate,
                                                                       const PlistValue* title,
                                                                       LibraryDatabase& database)
{
    FilterBrowserCriterion criterion;
    if (title && title->is(FilterPlistKind::string)) criterion.title = title->bytes;
    if (!predicate.is(FilterPlistKind::dictionary)) return std::nullopt;
    const std::string_view kind = filterArchivedClass(predicate);
    // A predicate that accepts everything is a column with no selection. It names no key path, so
    // the column keeps its title and the default criteria number.
    if (kind == "NSTruePredicate" || kind == "NSPredicate") return criterion;

    const PlistValue* column = &predicate;
    bool compoundOfTwo = false;
    if (kind == "NSCompoundPredicate") {
        const PlistValue* subpredicates = predicate.member("NSSubpredicates");
        if (!subpredicates || !subpredicates->is(FilterPlistKind::array) || subpredicates->items.empty())
            return std::nullopt;
        // Remembered for rating columns, where a second subpredicate signals that unrated tracks
        // were let through too. The key path and the values are read from the first subpredicate.
        compoundOfTwo = subpredicates->items.size() == 2;
        column = &subpredicates->items.front();
    }
    if (!column->is(FilterPlistKind::dictionary) || filterArchivedClass(*column) != "NSComparisonPredicate")
        return std::nullopt;
    const PlistValue* left = column->member("NSLeftExpression");
    const PlistValue* right = column->member("NSRightExpression");
    if (!left || !right) return std::nullopt;
    // The left side must reduce to a key path and the right side to a constant array. Sets pass as
    // well, since the archive decoder turns them into arrays.
    const auto keyPath = archivedExpressionKeyPath(*left);
    if (!keyPath) return std::nullopt;
    if (!right->is(FilterPlistKind::dictionary) || filterArchivedClass(*right) != "NSConstantValueExpression")
        return std::nullopt;
    const PlistValue* constant = right->member("NSConstantValue");
    if (!constant || !constant->is(FilterPlistKind::array)) return std::nullopt;
    const FilterKeyPathRow* row = filterKeyPathRow(*keyPath);
    if (!row) return std::nullopt;

    criterion.criteria = static_cast<std::int32_t>(row->criteria);
    switch (row->form) {
    case FilterValueForm::artistIds:
        criterion.selection = filterLookupIds(database, "SELECT artist_id FROM artists WHERE name = ?", constant->items);
        break;
    case FilterValueForm::albumIds:
        criterion.selection = filterLookupIds(database, "SELECT album_id FROM albums WHERE title = ?", constant->items);
        break;
    case FilterValueForm::ratings:
    case FilterValueForm::texts:
        // A rating column that also let unrated tracks through was archived as a compound of
        // its IN test and the no-value test.
        if (row->form == FilterValueForm::ratings && compoundOfTwo) criterion.selection.emplace_back(std::nullopt);
        for (const PlistValue& value : constant->items)
            if (auto text = filterValueText(value)) criterion.selection.emplace_back(std::move(*text));
        break;
    }
    return criterion;
}

std::vector<FilterBrowserCriterion> convertLegacyFilterBrowser(const std::string& archiveBytes,
                                                               LibraryDatabase& database)
{
    std::vector<FilterBrowserCriterion> criteria;
    std::string error;
    // The decoder's message stays in `error` and goes no further; an unreadable archive simply
    // yields no columns.
    const auto root = decodeKeyedArchive(archiveBytes, error);
    if (!root || !root->is(FilterPlistKind::dictionary)) return criteria;
    const PlistValue* columns = root->member("TracksFilter");
    const PlistValue* titles = root->member("TracksFilterTitles");
    if (!columns || !titles || !columns->is(FilterPlistKind::array) || !titles->is(FilterPlistKind::array))
        return criteria;
    // Stops at the shorter array, so a predicate without a title, or the reverse, is ignored. A
    // dropped column takes its title with it, and later pairs stay aligned because both arrays
    // share one index.
    for (std::size_t i = 0; i < columns->items.size() && i < titles->items.size(); ++i)
        if (auto criterion = convertLegacyFilterBrowserColumn(columns->items[i], &titles->items[i], database))
            criteria.push_back(std::move(*criterion));
    return criteria;
}

std::string convertV3FilterBrowser(const PlistValue& array)
{
    std::vector<FilterBrowserCriterion> criteria;
    if (array.is(FilterPlistKind::array))
        for (const PlistValue& element : array.items) {
            const PlistValue* selection = element.member("Selection");
            const PlistValue* hasNull = element.member("HasNullSelected");
            const PlistValue* title = element.member("FilterTitle");
            const PlistValue* older = element.member("Criteria");
            // The four members are required together; an element lacking one, or holding it in the
            // wrong kind, is skipped before anything of it is converted.
            if (!selection || !selection->is(FilterPlistKind::array) || !hasNull || !isFilterNumber(*hasNull) || !title ||
                !title->is(FilterPlistKind::string) || !older || !isFilterNumber(*older))
                continue;
            const auto number = filterNumberInteger(*older);
            // The range test comes before the narrowing to 32 bits below, so that cast cannot lose
            // anything.
            if (!number || *number < 1 || *number > 19) continue;
            // The older line counted its columns from 1 up to soloists, then went on with
            // the numbers this edition uses; it had no years column.
            FilterBrowserCriterion criterion;
            // 1 becomes 0 and 9 becomes 8, while 10 stays 10 and 19 stays 19. The result is never
            // 9, the place of the column the older line lacked.
            criterion.criteria = static_cast<std::int32_t>(*number <= 9 ? *number - 1 : *number);
            criterion.title = title->bytes;
            // A real is compared directly because filterNumberInteger would cut 0.5 down to 0 and
            // lose the flag. For the integer and boolean kinds left over, that function always
            // returns a value.
            const bool withNull = hasNull->is(FilterPlistKind::real) ? hasNull->real != 0 : filterNumberInteger(*hasNull) != 0;
            if (withNull) criterion.selection.emplace_back(std::nullopt);
            for (const PlistValue& value : selection->items)
                if (auto text = filterValueText(value)) criterion.selection.emplace_back(std::move(*text));
            criteria.push_back(std::move(criterion));
        }
    // Reached for a value that is no array too, with an empty list, so the caller gets text in
    // every case.
    return filterBrowserText(criteria);
}

}  // namespace Corvelane::Data
