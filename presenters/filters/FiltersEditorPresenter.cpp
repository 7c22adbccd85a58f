// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/filters/FiltersEditorPresenter.h"

#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/preferences/PreferenceText.h"
#include "presenters/pages/StackPage.h"

#include <algorithm>
#include <charconv>

namespace Corvelane::Controller {

namespace {

using Data::Predicate;
using Data::PredicateKind;

// Holds the state of the filters editor for the current page and moves it between the stored
// playlist, the rule rows and the view. reload fetches the playlist and filter columns and has
// loadRuleRows turn the predicate into rows; applyRulesChange goes the other way, from rows to a
// saved predicate, and files an undo step that runs restorePlaylist. setDockedState and reload
// call each other when the editor leaves the hidden state, which works because dockedState is
// changed before the second reload. The shown playlist and the watched ids are guarded by
// m_stateMutex, while the rows, columns and docking state are used without it.
bool isKind(const Predicate& predicate, PredicateKind kind)
{
    return predicate.type == static_cast<std::int32_t>(kind);
}

bool isCompound(const Predicate& predicate, Data::CompoundType type)
{
    return isKind(predicate, PredicateKind::compound) && predicate.compoundType == static_cast<std::int32_t>(type);
}

// The compound and the comparisons the editor shows of a rule tree; no compound leaves the
// editor's as it is.
std::pair<std::optional<RulesCompound>, std::vector<Predicate>> shownRules(const Predicate& tree)
{
    using Data::CompoundType;
    // A lone comparison has no compound around it, so it is shown as "all" with one rule.
    if (isKind(tree, PredicateKind::comparison)) return {RulesCompound::all, {tree}};
    if (isCompound(tree, CompoundType::andPredicate)) return {RulesCompound::all, tree.subPreds};
    if (isCompound(tree, CompoundType::orPredicate)) return {RulesCompound::any, tree.subPreds};
    // Under a NOT the rules sit one level deeper: NOT(a) shows "none" with a, and NOT(OR(a, b))
    // shows "none" with a and b. A NOT without operands falls through to the last return.
    if (isCompound(tree, CompoundType::notPredicate) && !tree.subPreds.empty()) {
        const auto& first = tree.subPreds.front();
        if (isKind(first, PredicateKind::comparison)) return {RulesCompound::none, {first}};
        if (isKind(first, PredicateKind::compound)) return {RulesCompound::none, first.subPreds};
        return {RulesCompound::none, {}};
    }
    return {std::nullopt, {}};
}

}  // namespace

FiltersEditorPresenter::FiltersEditorPresenter(Host host) : m_host(std::move(host)) {}

FiltersEditorPresenter::~FiltersEditorPresenter()
{
    // An exception that leaves a destructor ends the program, and detachView may write to the
    // preference store.
    try {
        detachView();
    } catch (const std::exception&) {
        // A store already closed keeps the proportions it had.
    }
}

void FiltersEditorPresenter::detachView()
{
    // The height has to be asked for before the hook is cleared in the next step. A second call,
    // such as the destructor's after an earlier detach, finds no hook and stores nothing.
    const auto height = rulesPaneHeight ? rulesPaneHeight() : std::nullopt;
    rulesPaneHeight = nullptr;
    // The hook becomes an empty action and not a null function, because reload and
    // selectFilterValue call it without a check and calling an empty std::function throws.
    onReloadView = [](bool, bool, bool) {};
    if (height && m_host.preferences)
        m_host.preferences->setValue("FiltersEditorRulesRowHeight", Data::PreferenceText::fixed(*height, 2));
}

double FiltersEditorPresenter::storedRulesRowHeight() const
{
    return m_host.preferences ? rulesRowHeight(*m_host.preferences) : 100.0;
}

bool FiltersEditorPresenter::presetsExpanded(const std::string& stored)
{
    long long value = 0;
    const char* end = stored.data() + stored.size();
    const auto [at, error] = std::from_chars(stored.data(), end, value);
    // The whole text must be a number to count. "0" and "00" mean closed; "1", "0.5" and " 0" mean
    // open, the last because from_chars does not skip spaces.
    if (stored.empty() || error != std::errc() || at != end) return true;
    return value != 0;
}

bool FiltersEditorPresenter::presetsExpanded() const
{
    try {
        return presetsExpanded(m_host.preferences ? m_host.preferences->getValue("FiltersEditorPresetsExpanded") : "");
    } catch (const std::exception&) {
        return true;
    }
}

FiltersEditorDocking FiltersEditorPresenter::dockingAtStart(const Data::LibraryPreferences& preferences)
{
    try {
        const std::string text = preferences.getValue("FiltersEditorPanelVisible");
        std::int64_t visible = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), visible);
        // Visibility is decided by this number alone: text that is not entirely a number, or a
        // zero, hides the panel whatever placement is stored.
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || visible == 0)
            return FiltersEditorDocking::hidden;
        const auto stored = preferences.getFiltersEditorPanelDockedState();
        // The range is checked before the cast so that only real placements become enum values. A
        // stored 2 gives dockedLeft, while 0 or 7 gives floating, since the panel is already known
        // to be visible here.
        if (stored >= 1 && stored <= 3) return static_cast<FiltersEditorDocking>(stored);
        return FiltersEditorDocking::floating;
    } catch (const std::exception&) {
        return FiltersEditorDocking::hidden;
    }
}

bool FiltersEditorPresenter::m_isLocalSmart(const Data::Playlist& playlist) const
{
    // Rules are written back only for a playlist with an id of its own, without a service and of
    // the smart type.
    return playlist.playlistId && !playlist.service && playlist.type == Data::PlaylistType::smart;
}

std::optional<Data::Playlist> FiltersEditorPresenter::shownPlaylist() const
{
    // The copy is made under the lock, so the caller can go on using it while reload replaces the
    // member.
    std::lock_guard lock(m_stateMutex);
    return m_shownPlaylist;
}

std::set<std::int64_t> FiltersEditorPresenter::watchedPlaylistIds() const
{
    std::lock_guard lock(m_stateMutex);
    return m_watchedPlaylistIds;
}

void FiltersEditorPresenter::setDockedState(FiltersEditorDocking state)
{
    // A placement the user asks for is the editor's own from now on.
    m_leftWithPlaylist.reset();
    // Asking for the current place moves nothing, but it has already dropped the remembered
    // placement above.
    if (state == dockedState) return;
    // With this cleared, the next reload does not take the editor for one that followed a smart
    // playlist, so it stays open even if the page has no rules.
    m_rulesShownOf.reset();
    if (m_host.movePanel) m_host.movePanel(state);
    const auto previous = dockedState;
    dockedState = state;
    // The hidden state is never stored, so the preference keeps the last visible place.
    if (state != FiltersEditorDocking::hidden && m_host.preferences)
        m_host.preferences->setValue("FiltersEditorPanelDockedState",
                                     Data::PreferenceText::decimal(static_cast<std::int64_t>(state)));
    // reload reads no rules or columns while the editor is hidden, so they are fetched on leaving
    // that state. A move between two visible places keeps what is loaded.
    if (previous == FiltersEditorDocking::hidden) reload();
}

void FiltersEditorPresenter::reload()
{
    if (!m_host.currentPage) return;
    const auto page = m_host.currentPage();
    const auto reference = page ? page->playlistRef() : std::nullopt;
    if (dockedState == FiltersEditorDocking::hidden) {
        // Put away over a page it had nothing for, the editor comes back where it was on the
        // next page that has rules for it: the smart playlist it went away with or another.
        if (m_leftWithPlaylist && reference && !reference->isStreaming && m_host.database) {
            Data::Playlist record(m_host.database.get());
            if (record.reload(reference->localId) && m_isLocalSmart(record)) {
                // The placement is copied first because setDockedState clears m_leftWithPlaylist.
                // That call also runs reload again, now with a visible state, so nothing is left
                // to do here afterwards.
                const FiltersEditorDocking docking = m_leftWithPlaylist->second;
                setDockedState(docking);
            }
        }
        return;
    }
    std::optional<Data::Playlist> shown;
    // Kept before m_rulesShownOf is overwritten further down; the comparison of old and new
    // decides whether the editor is put away.
    const std::optional<std::int64_t> editedSmart = m_rulesShownOf;
    {
        // Both members are cleared and refilled under one lock, so other threads never see them
        // half filled. The mutex is not recursive: nothing inside this block, including the work
        // passed to runSync, may call shownPlaylist or watchedPlaylistIds.
        std::lock_guard lock(m_stateMutex);
        m_shownPlaylist.reset();
        m_watchedPlaylistIds.clear();
        if (reference && !reference->isStreaming && m_host.database) {
            Data::Playlist record(m_host.database.get());
            record.title = "New Playlist";
            if (record.reload(reference->localId)) {
                m_shownPlaylist = record;
                if (record.playlistId && !record.service) {
                    // The local library is watched by its own id alone. Other local playlists also
                    // bring in the playlists below them; if that query fails, only their own id is
                    // watched.
                    if (record.type == Data::PlaylistType::localLibrary) {
                        m_watchedPlaylistIds.insert(*record.playlistId);
                    } else {
                        m_watchedPlaylistIds.insert(*record.playlistId);
                        std::vector<Data::Playlist> below;
                        if (m_host.database->runSync([&] { return record.loadNonFolderDescendants(below); }))
                            for (const auto& child : below)
                                if (child.playlistId) m_watchedPlaylistIds.insert(*child.playlistId);
                    }
                }
            }
        }
        // The steps after this block work on this copy and need no lock.
        shown = m_shownPlaylist;
    }
    // The editor goes with the smart playlist whose rules it showed: left for another page,
    // it is put away (its stored placement kept for the next showing) rather than left
    // empty over that page.
    const bool smart = shown && shown->type == Data::PlaylistType::smart;
    m_rulesShownOf = smart ? shown->playlistId : std::nullopt;
    // Example: docked left on smart playlist 12, then a page without a playlist. The panel is
    // hidden, m_leftWithPlaylist becomes 12 with dockedLeft, and the next local smart playlist's
    // page brings the editor back on the left.
    if (editedSmart && !smart) {
        const FiltersEditorDocking docking = dockedState;
        // As in setDockedState, the panel is moved before dockedState changes, so the host can
        // still see where it was.
        if (m_host.movePanel) m_host.movePanel(FiltersEditorDocking::hidden);
        dockedState = FiltersEditorDocking::hidden;
        m_leftWithPlaylist = std::make_pair(*editedSmart, docking);
        {
            std::lock_guard lock(m_stateMutex);
            m_shownPlaylist.reset();
            m_watchedPlaylistIds.clear();
        }
        ruleRows.clear();
        rulesReadOnly = false;
        rulesCompound = RulesCompound::all;
        filterColumns.clear();
        return;
    }
    if (smart) {
        loadRuleRows(*shown);
    } else {
        ruleRows.clear();
        rulesReadOnly = false;
        rulesCompound = RulesCompound::all;
    }
    filterColumns = page ? page->filterValues() : std::vector<Data::FilterBrowserColumn>{};
    onReloadView(false, false, false);
}

void FiltersEditorPresenter::loadRuleRows(const Data::Playlist& playlist)
{
    ruleRows.clear();
    rulesReadOnly = false;
    if (!playlist.predicateText) return;
    const auto tree = Predicate::fromJsonText(*playlist.predicateText);
    const auto [compound, rules] = shownRules(tree);
    // When the tree yields no compound, the one set before stays in place.
    if (compound) rulesCompound = *compound;
    for (const auto& rule : rules) {
        if (auto row = Data::ruleRowOfPredicate(rule, m_host.fileTypes))
            ruleRows.push_back(std::move(*row));
        else
            rulesReadOnly = true;
    }
}

void FiltersEditorPresenter::applyRulesChange(RulesCompound compound)
{
    auto shown = shownPlaylist();
    if (!shown || rulesReadOnly || !m_host.database) return;
    // The record is read again before the change, because save writes this copy and an older one
    // could put back values changed since the last reload.
    if (shown->playlistId && !shown->service && !shown->reload(*shown->playlistId)) return;
    if (!m_isLocalSmart(*shown)) return;
    const char* join = compound == RulesCompound::all   ? "all"
                       : compound == RulesCompound::any ? "any"
                       : compound == RulesCompound::none ? "none"
                                                         : nullptr;
    // A compound outside the three known values has no join word, and is refused before any state
    // changes.
    if (!join) return;
    rulesCompound = compound;
    std::vector<Predicate> rules;
    // The predicate is built from the rows alone and replaces the old one whole, which is why the
    // read-only check above must come first.
    for (const auto& row : ruleRows) rules.push_back(Data::predicateOfRuleRow(row));
    shown->predicateText = Predicate::toJsonText(Data::predicateOfRules(join, std::move(rules)));

    // The copy in shown already carries the new predicate, so the state to return to is read from
    // the database separately, before the save.
    Data::Playlist stored(m_host.database.get());
    stored.title = "New Playlist";
    if (stored.reload(*shown->playlistId) && m_host.undoStack) {
        // The undo step holds a weak pointer, so it does not keep the presenter alive, and does
        // nothing once the presenter is gone.
        const std::weak_ptr<FiltersEditorPresenter> weak = weak_from_this();
        m_host.undoStack->push(Util::localizedString("PlaylistsUndoChangeFilter"), [weak, stored] {
            if (const auto self = weak.lock()) self->restorePlaylist(stored);
        });
    }
    // The shown playlist takes over the change only after it has been saved.
    if (shown->save()) {
        std::lock_guard lock(m_stateMutex);
        m_shownPlaylist = *shown;
    }
}

void FiltersEditorPresenter::restorePlaylist(const Data::Playlist& kept)
{
    if (!kept.playlistId || !m_host.database) return;
    Data::Playlist current(m_host.database.get());
    current.title = "New Playlist";
    // The present record is read before the kept one overwrites it. After a change from rules A to
    // B, undo runs this with A, reads B and files a step that runs this method with B.
    if (current.reload(*kept.playlistId) && m_host.undoStack) {
        const std::weak_ptr<FiltersEditorPresenter> weak = weak_from_this();
        m_host.undoStack->pushRedo([weak, current] {
            if (const auto self = weak.lock()) self->restorePlaylist(current);
        });
    }
    if (!kept.service) {
        // The kept record is const, so a copy is made to carry the host's database pointer for the
        // save.
        auto record = kept;
        record.database = m_host.database.get();
        record.save();
    }
}

void FiltersEditorPresenter::selectFilterValue(std::size_t columnIndex, const std::vector<Data::FilterValue>& picked)
{
    if (columnIndex >= filterColumns.size()) return;
    auto& column = filterColumns[columnIndex];
    column.selection.clear();
    const bool all = std::any_of(picked.begin(), picked.end(), [](const Data::FilterValue& value) { return value.isAll; });
    // An all-entry among the picks leaves the selection empty, which is how the rest of the editor
    // reads "everything". Picking the all-entry together with "Rock" therefore drops "Rock".
    if (!all)
        for (const auto& value : picked) column.selection.push_back(value.value);
    if (m_host.currentPage)
        if (const auto page = m_host.currentPage()) {
            // The page gets the full set of columns with the index of the changed one, so choices
            // in the other columns go along. Without a page the choice stays in filterColumns
            // only.
            page->applyFilterValues(filterColumns, columnIndex, true);
            // The page words the chosen values anew (titles, chosen entries): the next check
            // starts from them.
            filterColumns = page->filterValues();
        }
    onReloadView(true, false, true);
}

double FiltersEditorPresenter::rulesRowHeight(const Data::LibraryPreferences& preferences)
{
    try {
        // The fallback here covers text that is not a number; the catch below covers a read that
        // fails.
        return Data::PreferenceText::readDouble(preferences.getValue("FiltersEditorRulesRowHeight")).value_or(100.0);
    } catch (const std::exception&) {
        return 100.0;
    }
}

}  // namespace Corvelane::Controller
