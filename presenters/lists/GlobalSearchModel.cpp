// SPDX-License-Identifier: GPL-3.0-or-later
// The search model's life, its pages of results, the text typed into it and the settings the
// remote gives it.

#include "presenters/lists/GlobalSearchModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/records/SearchJson.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace Corvelane::Controller {

// Answers page requests for one search text as JSON and feeds typed text into the search. A
// request that finds no search run yet parks itself as the completion, starts a run on the main
// queue and writes its page when that completion is called. There is one completion slot, so
// whoever takes it first answers the request already waiting. Typed text goes through a pending
// query that a repeating tick copies into the applied one before it searches.
GlobalSearchModel::GlobalSearchModel(AppController* appController, ListModelMode mode, std::string query,
                                     std::vector<std::uint32_t> activeSources, Sources sources)
    : ItemlessListModel(appController, mode), m_query(Util::utf8Prefix(query, kMaxQueryBytes)),
      m_state(std::make_unique<SearchState>()), m_activeSources(std::move(activeSources)),
      m_sources(std::move(sources))
{
}

GlobalSearchModel::~GlobalSearchModel() = default;

// Cleared first, so that building the menu again does not double its entries.
void GlobalSearchModel::buildMoreMenu()
{
    moreMenu.clear();
    moreMenu.push_back(MenuItem{Util::localizedString("MoreMenuPlayNext"), {}});
    moreMenu.push_back(MenuItem{Util::localizedString("MoreMenuAddToPlayQueue"), {}});
}

// --- the page ---

void GlobalSearchModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool clearFirst)
{
    // Offset and limit are only carried through to the repeated call: the page holds every result
    // whatever they are. A request arriving while a run is loading skips this branch and gets the
    // results gathered so far.
    if ((m_needsInitialSearch || reloadNeeded) && !loading && !m_answerAtOnce) {
        reloadNeeded = false;
        std::weak_ptr<ListModel> weak = weak_from_this();
        // Must come before the slot is filled below, or the earlier request would be overwritten
        // and never get its reply.
        m_answerEarlierAtOnce();
        // A completion called with false comes back with clearFirst set, so that request gets a
        // page without results. The weak pointer lets the model go away while the request waits.
        m_completion = [weak, offset, limit, reply](bool finished) {
            if (auto alive = weak.lock()) alive->writePageJson(offset, limit, reply, !finished);
        };
        // On the main queue, as every run: the history branch answers from there.
        Util::postTask(Util::TaskQueue::main, [weak] {
            if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->reload();
        });
        return;
    }
    // A request answered now stands for whoever waited: the earlier one hears first.
    if (!m_answerAtOnce) m_answerEarlierAtOnce();
    std::string page;
    {
        // The page text is built under the lock, but the reply below is called after its release,
        // so the callback never runs with the mutex held.
        std::lock_guard lock(m_state->resultsMutex);
        if (clearFirst) {
            historicResults.clear();
            topResults.clear();
            for (auto* group : {&resultTracks, &resultAlbums, &resultArtists, &resultComposers, &resultPlaylists,
                                &resultRadios, &resultPodcasts})
                group->clear();
        }
        page = m_pageJson();
    }
    reply(page);
}

// Reads the result groups without locking; the caller holds resultsMutex.
std::string GlobalSearchModel::m_pageJson() const
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    const auto group = [&](const char* key, const char* titleKey, const char* seeAll, std::optional<bool> option,
                           const std::vector<Result>& results) {
        writer.Key(key);
        writer.StartObject();
        writer.Key("title");
        const std::string title = Util::localizedString(titleKey);
        writer.String(title.c_str(), static_cast<rapidjson::SizeType>(title.size()));
        if (seeAll) {
            writer.Key("seeAllViewType");
            writer.String(seeAll);
        }
        // An absent option writes no key at all, which differs from false: artists and composers
        // share "searchArtists" and are told apart by false and true.
        if (option) {
            writer.Key("seeAllOption");
            writer.Bool(*option);
        }
        writer.Key("items");
        writer.StartArray();
        for (const auto& result : results) Data::searchResultToJson(result, writer);
        writer.EndArray();
        writer.EndObject();
    };
    writer.StartObject();
    if (remoteViewId >= 0) {
        writer.Key("viewId");
        writer.Int64(remoteViewId);
    }
    // History and search results exclude each other on a page: while any historic result is
    // present, the groups below are left out.
    if (!historicResults.empty()) {
        group("historicResults", "SearchHistoryResultsTitle", nullptr, std::nullopt, historicResults);
    } else {
        if (!topResults.empty()) {
            writer.Key("topResults");
            writer.StartObject();
            writer.Key("title");
            writer.String("Top Results");
            writer.Key("items");
            writer.StartObject();
            for (const auto& [key, result] : topResults) {
                // JSON keys must be strings, so a top result under key 3 is written as "3".
                const std::string name = std::to_string(key);
                writer.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
                Data::searchResultToJson(result, writer);
            }
            writer.EndObject();
            writer.EndObject();
        }
        const struct {
            const char* key;
            const char* title;
            const char* seeAll;
            std::optional<bool> option;
            const std::vector<Result>* results;
        } groups[] = {
            {"resultAlbums", "HeaderTypeSelAlbums", "searchAlbums", std::nullopt, &resultAlbums},
            {"resultTracks", "HeaderTypeSelTracks", "searchTracks", std::nullopt, &resultTracks},
            {"resultArtists", "HeaderTypeSelArtists", "searchArtists", false, &resultArtists},
            {"resultComposers", "HeaderTypeSelComposers", "searchArtists", true, &resultComposers},
            {"resultPlaylists", "HeaderTypeSelPlaylists", "searchPlaylists", std::nullopt, &resultPlaylists},
            {"resultRadios", "HeaderTypeSelRadios", "searchRadios", false, &resultRadios},
            {"resultPodcasts", "HeaderTypeSelPodcasts", "searchRadios", true, &resultPodcasts},
        };
        // A group without results is omitted rather than written with an empty array.
        for (const auto& each : groups)
            if (!each.results->empty()) group(each.key, each.title, each.seeAll, each.option, *each.results);
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// --- remote routes ---

void GlobalSearchModel::setSearchText(const std::string& text)
{
    std::lock_guard lock(m_state->queryMutex);
    m_query = Util::utf8Prefix(text, kMaxQueryBytes);
}

// With the known keys 1, 2 and 3, the request 3, 9, 3, 1 leaves 3, 1. Without a sectionKeys
// function no key is known and the list ends up empty.
void GlobalSearchModel::setActiveSources(const std::vector<std::uint32_t>& sources)
{
    const auto known = m_sources.sectionKeys ? m_sources.sectionKeys() : std::vector<std::uint32_t>{};
    std::vector<std::uint32_t> kept;
    for (std::uint32_t key : sources)
        if (std::find(known.begin(), known.end(), key) != known.end() &&
            std::find(kept.begin(), kept.end(), key) == kept.end())
            kept.push_back(key);
    m_activeSources = std::move(kept);
}

void GlobalSearchModel::setPendingCompletion(std::function<void(bool flag)> completion)
{
    m_answerEarlierAtOnce();
    m_completion = std::move(completion);
}

// The completion is taken out of its slot before it is called, so it cannot be answered twice and
// may find the slot free. The flag makes a nested writePageJson answer directly; without it, a
// model still needing its first search would park the request again.
void GlobalSearchModel::m_answerEarlierAtOnce()
{
    if (!m_completion) return;
    // The request it belongs to gets the page as it stands, not silence.
    auto earlier = std::exchange(m_completion, {});
    const bool was = std::exchange(m_answerAtOnce, true);
    earlier(true);
    // Restores the former value rather than false, so that a nested call does not end the outer
    // one's setting.
    m_answerAtOnce = was;
}

// --- typing ---

std::string GlobalSearchModel::appliedQuery() const
{
    return m_query;
}

std::uint64_t GlobalSearchModel::searchGeneration() const
{
    return static_cast<std::uint64_t>(m_state->generation.load());
}

// After the delay the text is searched only if nothing else has happened: the applied query is
// still empty and the generation is still 1. Any other run in between has moved the generation on,
// and this search is dropped.
void GlobalSearchModel::startFirstCharacterSearch(const std::string& query)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_firstCharacter.schedule(kFirstCharacterDelayMs, false, [weak, query] {
        auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock());
        // A longer text typed meanwhile has been searched through the watcher.
        if (!alive || !alive->m_query.empty() || alive->m_state->generation.load() != 1) return;
        alive->setAppliedQuery(query);
        alive->reload();
    });
}

// True tells the caller that no watcher was running and that it must now call startQueryWatcher;
// false means the running one will pick the text up. The flag is claimed under the same lock as
// the text, so two calls cannot both be told to start it.
bool GlobalSearchModel::storePendingQuery(const std::string& query)
{
    std::lock_guard lock(m_state->queryMutex);
    m_state->pendingQuery = Util::utf8Prefix(query, kMaxQueryBytes);
    if (m_state->queryWorkerRunning) return false;
    m_state->queryWorkerRunning = true;
    return true;
}

void GlobalSearchModel::startQueryWatcher()
{
    // A fresh watcher gets its full quiet period, whatever the last one left behind.
    m_idleOnce = false;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Main-queue ticks: nothing waits or sleeps between them.
    m_queryWatcher.schedule(kTypingTickMs, true, [weak] {
        if (auto alive = std::static_pointer_cast<GlobalSearchModel>(weak.lock())) alive->m_queryTick();
    });
}

// Runs once per kTypingTickMs. Typing "a", "ab", "abc" within one tick gives a single search for
// "abc"; the next quiet tick sets m_idleOnce, and a second one in a row ends the watcher.
void GlobalSearchModel::m_queryTick()
{
    std::unique_lock lock(m_state->queryMutex);
    if (m_query != m_state->pendingQuery) {
        m_query = m_state->pendingQuery;
        // The lock is released before the reload, because the mutex is not recursive and the
        // search should not run under it.
        lock.unlock();
        m_idleOnce = false;
        reload();
        return;
    }
    if (m_idleOnce) {
        // Cleared while the lock is still held: a text stored before this point is seen by the
        // comparison above, and one stored after it finds no worker and asks for a new watcher.
        m_state->queryWorkerRunning = false;
        lock.unlock();
        m_queryWatcher.cancel();
        return;
    }
    m_idleOnce = true;
}

void GlobalSearchModel::setAppliedQuery(const std::string& query)
{
    std::lock_guard lock(m_state->queryMutex);
    // Cut to the same length as the pending query, so that the tick sees the same long text as
    // equal and does not search it again.
    m_query = Util::utf8Prefix(query, kMaxQueryBytes);
}

}  // namespace Corvelane::Controller
